#pragma once
// The relink panel answered as a person answers it, one question at a time from the answers the
// test lists; each question, and what the panel showed with it, kept. While it lives the document
// asks it instead of showing the panel.

#include "app/document/MediaRelink.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/RelinkAccessory.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

class RelinkAnswers {
public:
    RelinkAnswers()
    {
        qb::document::MediaRelink::setPanel([this](const qb::document::MediaRelink::Request& request, QWidget* accessory) {
            return answer(request, accessory);
        });
        qb::document::MediaRelink::setQuestion([this](const QString& text) {
            questions.push_back(text.toStdString());
            const bool yes = !useAnyway.empty() && useAnyway.front();
            if (!useAnyway.empty()) useAnyway.erase(useAnyway.begin());
            return yes;
        });
    }
    ~RelinkAnswers()
    {
        qb::document::MediaRelink::setPanel({});
        qb::document::MediaRelink::setQuestion({});
    }
    RelinkAnswers(const RelinkAnswers&) = delete;
    RelinkAnswers& operator=(const RelinkAnswers&) = delete;

    // The panel's titles, in turn.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& r : requests) out.push_back(r.title.toStdString());
        return out;
    }

    std::vector<std::string> answers;  // the panel's answers in turn; "" cancels, as does none left
    bool tickSkipAll = false;          // "skip all" ticked before each answer
    std::vector<qb::document::MediaRelink::Request> requests;
    std::vector<std::array<QString, 3>> shown;  // the panel's message, frame rate and size, in turn
    std::vector<std::array<QString, 2>> offered;  // the folder the panel showed and the name typed in it, in turn
    // Whether a movie that may be another clip's is used anyway, in turn (none left: No), and the
    // questions asked.
    std::vector<bool> useAnyway;
    std::vector<std::string> questions;

private:
    std::optional<QString> answer(const qb::document::MediaRelink::Request& request, QWidget* accessory)
    {
        requests.push_back(request);
        if (auto* relink = qobject_cast<qb::RelinkAccessory*>(accessory)) {
            relink->clipRelinkSkipAll()->setChecked(tickSkipAll);
            // What the person reads in the panel.
            shown.push_back({relink->clipRelinkMessage()->text(), relink->clipRelinkFrameRate()->text(),
                             relink->clipRelinkFrameSize()->text()});
            auto* name = relink->panel()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            offered.push_back({relink->panel()->directory().absolutePath(), name ? name->text() : QString()});
        }
        std::optional<QString> given;
        if (!answers.empty()) {
            if (!answers.front().empty()) given = QString::fromStdString(answers.front());
            answers.erase(answers.begin());
        }
        return given;
    }
};
