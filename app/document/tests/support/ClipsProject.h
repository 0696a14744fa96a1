#pragma once
// A project of converted clips as a person saves one: the storyboard fixtures' movies copied into
// a folder, each put in the edit bin and after the others on the storyboard, and the project
// written as its package.

#include "app/document/ZQSController.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/executor/ManualExecutor.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Each of `names` (movies of the storyboard fixtures) copied into `clips`, in the edit bin and on
// the storyboard, and the project saved at `target`; `mainThread` runs the work the document posts.
inline void saveClipsProject(qb::platform::ManualExecutor& mainThread, const std::filesystem::path& clips,
                             const std::vector<std::string>& names, const std::filesystem::path& target)
{
    using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
    std::filesystem::create_directories(clips);
    ZQSController writer;
    writer.setPackageMainThread(&mainThread);
    std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    ASSERT_TRUE(s);
    for (const std::string& name : names) {
        const std::string path = (clips / name).string();
        std::filesystem::copy_file(storyboard_test::onDisk("/clips/" + name), path);
        QString error;
        auto clip = writer.bins().createAeplFromFileName(QString::fromStdString(path), false, int(CodecClip::kType), &error);
        ASSERT_TRUE(clip) << error.toStdString();
        writer.bins().addClip(clip);
        std::unique_ptr<storyboard_test::Video> v(
            storyboard_test::Video::CreateFromFileInfo(path, storyboard_test::movieOnDisk(50), true, nullptr));
        std::unique_ptr<storyboard_test::Clip> a(storyboard_test::Clip::CreateFromFileInfo(
            path, {{48000, 50 * 48000 / 25, 1}}, storyboard_test::movieOnDisk(50), 0));
        ASSERT_TRUE(v && a);
        unsigned n = 0;
        s->GetNumVisualTrackEntries(0, &n);
        ASSERT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, n, 0, nullptr, nullptr), 0u);
    }
    mainThread.runUntilIdle();
    QCoreApplication::processEvents();
    writer.setStoryboard(QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release()));
    QString error;
    ASSERT_TRUE(writer.saveToURL(QUrl::fromLocalFile(QString::fromStdString(target.string())), ZQSController::kProjectType,
                                 ZQSController::SaveOperation::SaveAs, &error))
        << error.toStdString();
}
