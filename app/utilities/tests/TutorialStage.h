#pragma once
// For the tutorial tests: a host window with a tutorial dialog of tagged controls, an engine
// bound to it, and scripts written at run time.

#include "app/utilities/ZV_Plist_State_Parser.h"

#include "libs/common/testing/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qb::test {

// A whole XML property list around a dictionary body.
inline std::string plistText(const std::string& dictionaryBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           dictionaryBody + "</dict></plist>\n";
}

class TutorialStage {
public:
    TutorialStage()
    {
        host.resize(800, 600);
        host.show();
        sheet = new QDialog(&host);
        sheet->resize(400, 300);
        for (const int tag : {3, 4, 5, 10, 20}) {
            auto* button = new QPushButton(QStringLiteral("b%1").arg(tag), sheet);
            button->setGeometry(10 + 40 * (tag % 10), 10, 36, 24);
            ZV_Plist_State_Parser::setTag(button, tag);
        }
        label = new QLabel(sheet);
        ZV_Plist_State_Parser::setTag(label, 7);
        field = new QLineEdit(sheet);
        ZV_Plist_State_Parser::setTag(field, 8);
        new QWidget(sheet);  // a custom view: ignored
        engine = std::make_unique<ZV_Plist_State_Parser>(&host);
        engine->getGuiAssetsFromWindow(sheet);
    }

    QPushButton* button(int tag) const { return qobject_cast<QPushButton*>(engine->findObjectWithTag(tag)); }

    std::string write(const std::string& text, const std::string& name = "script.plist")
    {
        const auto path = dir.path / name;
        std::ofstream(path, std::ios::trunc) << text;
        return path.string();
    }
    // The same script in the binary form, converted by libplist's own tool.
    std::string writeBinary(const std::string& text)
    {
        const std::string xml = write(text, "xml.plist");
        const std::string binary = (dir.path / "binary.plist").string();
        const std::string command = "plistutil -i '" + xml + "' -o '" + binary + "' -f bin";
        if (std::system(command.c_str()) != 0) return {};
        return binary;
    }

    bool load(const std::string& path, const std::optional<QString>& key)
    {
        return engine->loadPlist(QString::fromStdString(path), key, [this](int code) { ended.push_back(code); });
    }

    // Delivers the sheet's end, which comes through the event loop.
    void settle() { QApplication::processEvents(); }

    QWidget host;
    QDialog* sheet = nullptr;
    QLabel* label = nullptr;
    QLineEdit* field = nullptr;
    std::unique_ptr<ZV_Plist_State_Parser> engine;
    TempDir dir{"tutorial"};
    std::vector<int> ended;
};

}  // namespace qb::test
