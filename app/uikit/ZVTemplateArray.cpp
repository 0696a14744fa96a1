/*
 * Holds the program's list of templates with a use count per name, and fills the list from a
 * folder of packages. refreshFromFolder scans the folder, reads each package into a template and
 * replaces the whole list through setTemplates, which emits templatesChanged. Use counts are kept
 * apart by name, so they outlast a refresh.
 */
#include "app/uikit/ZVTemplateArray.h"

#include "app/uikit/TemplateMainFile.h"
#include "libs/common/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qb {
namespace {

// Through the one regular-file open: a FIFO or a device planted in a package would block the
// list (and the program's start) for good.
QByteArray readBounded(const QFileInfo& file, qint64 maxBytes, bool* tooLarge)
{
    // A failed read gives an empty array; tooLarge tells an oversized file from the other
    // failures.
    std::error_code ec;
    const auto bytes = readWholeFile(file.filePath().toStdString(), ec, std::uint64_t(maxBytes));
    *tooLarge = ec == std::errc::file_too_large;
    if (!bytes) return {};
    return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
}

}  // namespace

ZVTemplateArray& ZVTemplateArray::sharedInstance()
{
    static ZVTemplateArray* instance = new ZVTemplateArray;  // lives until the process ends
    return *instance;
}

void ZVTemplateArray::setTemplates(std::vector<TemplatePtr> templates)
{
    templates_ = std::move(templates);
    emit templatesChanged();
}

void ZVTemplateArray::addTemplate(TemplatePtr t)
{
    templates_.push_back(std::move(t));
    emit templatesChanged();
}

void ZVTemplateArray::clearTemplates() { setTemplates({}); }

void ZVTemplateArray::useTemplate(const QString& name) { usedTemplates_[name] = usedTemplates_.value(name) + 1; }

void ZVTemplateArray::resignTemplate(const QString& name)
{
    auto it = usedTemplates_.find(name);
    if (it == usedTemplates_.end()) return;
    // The last use removes the entry instead of leaving a zero: two uses and two resignations end
    // with no entry.
    if (*it < 2)
        usedTemplates_.erase(it);
    else
        --*it;
}

void ZVTemplateArray::refreshFromFolder(const QString& folder) { setTemplates(scanTemplatesFolder(folder)); }

TemplatePtr readTemplatePackage(const QString& packagePath)
{
    // Sorted by name so that the choice below is stable: of a.jpg and b.jpg, a.jpg is taken.
    const QFileInfoList entries =
        QDir(packagePath).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // These point into entries, which must stay alive and unchanged while they are used.
    const QFileInfo* mainFile = nullptr;
    const QFileInfo* thumbnailFile = nullptr;
    for (const QFileInfo& e : entries) {
        const QString suffix = e.suffix();
        if (!mainFile && suffix.compare(QLatin1String("zvt"), Qt::CaseInsensitive) == 0) mainFile = &e;
        if (!thumbnailFile && suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0) thumbnailFile = &e;
    }
    if (!mainFile) return nullptr;

    bool tooLarge = false;
    const QByteArray text = readBounded(*mainFile, qint64(kTemplateMainFileMaxBytes), &tooLarge);
    // A main file over the limit still yields a template, with an empty description; a package
    // without a .zvt file yields null.
    const auto description =
        tooLarge ? std::nullopt : readTemplateDescription(std::string_view(text.constData(), size_t(text.size())));
    QImage thumbnail;
    if (thumbnailFile) {
        // readBounded sets tooLarge anew, so the main file's result does not affect the picture.
        // Without a usable one the thumbnail stays null.
        const QByteArray bytes = readBounded(*thumbnailFile, kTemplateThumbnailMaxFileBytes, &tooLarge);
        if (!tooLarge) thumbnail = readTemplateThumbnail(bytes);
    }
    return std::make_shared<ZorviStudioTemplate>(description.value_or(Dictionary{}), thumbnail,
                                                 QUrl::fromLocalFile(QFileInfo(packagePath).absoluteFilePath()));
}

std::vector<TemplatePtr> scanTemplatesFolder(const QString& folder)
{
    std::vector<TemplatePtr> found;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        // A package is a folder ending in .zvt, in any case; a plain file of that name is passed
        // over.
        if (e.suffix().compare(QLatin1String("zvt"), Qt::CaseInsensitive) != 0 || !e.isDir()) continue;
        if (auto t = readTemplatePackage(e.filePath())) found.push_back(std::move(t));
    }
    return found;
}

}  // namespace qb
