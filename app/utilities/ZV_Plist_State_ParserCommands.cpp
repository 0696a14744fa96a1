// The tutorial engine's commands: one table for each form, and the handlers they call.

#include "ZV_Plist_State_Parser.h"

#include "app/utilities/MainBundle.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QtDebug>

#include <charconv>
#include <cstdlib>
#include <cmath>

namespace qb {
namespace {

using Parser = ZV_Plist_State_Parser;

// Strips spaces and tabs only; a line break stays and makes the number parsers refuse the text.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A number parameter, from a number or from text that is wholly one; NaN and infinities are not.
std::optional<double> realParameter(const Value& v)
{
    if (const auto* i = v.integer()) return static_cast<double>(*i);
    if (const auto* u = v.unsignedInteger()) return static_cast<double>(*u);
    if (const auto* r = v.real()) return std::isfinite(*r) ? std::optional<double>(*r) : std::nullopt;
    if (const auto* t = v.text()) {
        // from_chars ignores the locale and takes no leading plus, so "1.5" is read and "+1.5" is
        // not. It also accepts "inf" and "nan", which is why the result is tested for finiteness.
        const std::string_view s = trimmed(*t);
        double d = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (ec == std::errc() && end == s.data() + s.size() && !s.empty() && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

// An integer parameter (tags, ids): whole part of a number in range; nothing otherwise.
std::optional<std::int64_t> integerParameter(const Value& v)
{
    // Integers are returned as they stand, not by way of realParameter, because a double holds
    // whole numbers exactly only up to 2^53.
    if (const auto* i = v.integer()) return *i;
    if (const auto* u = v.unsignedInteger())
        return *u <= static_cast<std::uint64_t>(INT64_MAX) ? std::optional<std::int64_t>(static_cast<std::int64_t>(*u))
                                                            : std::nullopt;
    if (const auto* t = v.text()) {
        const std::string_view s = trimmed(*t);
        std::int64_t n = 0;
        // The plus is stepped over because from_chars refuses it: "+7" gives 7. "2.9" stops at the
        // point, fails the end check and goes on to realParameter, which leads to 2.
        // "9223372036854775808" overflows here, becomes 2^63 as a double and is refused below.
        const auto [end, ec] = std::from_chars(s.data() + (s.starts_with('+') ? 1 : 0), s.data() + s.size(), n);
        if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return n;
    }
    const auto r = realParameter(v);
    // 2^63 and beyond do not fit.
    if (!r || std::fabs(*r) >= 9223372036854775808.0) return std::nullopt;
    // Truncates toward zero, so -2.9 gives -2. The range check above must come first, since
    // converting a double that does not fit is undefined.
    return static_cast<std::int64_t>(std::trunc(*r));
}

// Tries a boolean, then the words yes, true, no and false in either case, then a number, where
// zero is false. "0.0" is therefore false and "2" true, while "maybe" gives nothing, which is not
// the same as false.
std::optional<bool> flagParameter(const Value& v)
{
    if (const auto* b = v.boolean()) return *b;
    if (const auto* t = v.text()) {
        const QString s = QString::fromUtf8(trimmed(*t).data(), static_cast<qsizetype>(trimmed(*t).size())).toLower();
        if (s == QLatin1String("yes") || s == QLatin1String("true")) return true;
        if (s == QLatin1String("no") || s == QLatin1String("false")) return false;
    }
    if (const auto r = realParameter(v)) return *r != 0;
    return std::nullopt;
}

// Numbers are not turned into text, so a title or name given as a number makes its command fail.
std::optional<QString> textParameter(const Value& v)
{
    if (const auto* t = v.text()) return QString::fromStdString(*t);
    return std::nullopt;
}

// HIDE, SHOW, ENABLE and DISABLE: the one parameter names the control, else the object id.
template <typename Action>
bool onTarget(Parser& parser, const Array& parameters, std::int64_t objectId, Action action)
{
    // Only a list of exactly one parameter replaces the object id. If that one cannot be read as
    // an integer the command fails; it does not fall back to the object id.
    std::optional<std::int64_t> tag = objectId;
    if (parameters.size() == 1) tag = integerParameter(parameters[0]);
    if (!tag) return false;
    QWidget* target = parser.findObjectWithTag(*tag);
    if (!target) return false;
    action(target);
    return true;
}

using Simple = bool (*)(Parser&, std::int64_t);
using Compound = bool (*)(Parser&, const Array&, std::int64_t);

// The handlers are lambdas without captures, which convert to plain function pointers; what they
// need must come in through the arguments.
struct SimpleCommand {
    std::string_view name;
    Simple run;
};

// Unlike the simple form, the handler also receives the command's parameters, and its result is
// the command's answer.
struct CompoundCommand {
    std::string_view name;
    Compound run;
};

// The simple form acts on the control tagged with the object id; showing and the like answer
// NO in this form even when they act.
const SimpleCommand kSimpleCommands[] = {
    {ZV_PLIST_STATE_PARSER_TERMINATE_PARSER, [](Parser& p, std::int64_t) { return p.ZV_Plist_State_Processor_TERMINATE_PARSER(); }},
    {ZV_PLIST_STATE_PARSER_RETURN_TO_IDLE_LOOP, [](Parser& p, std::int64_t) { return p.ZV_Plist_State_Processor_RETURN_TO_IDLE_LOOP(); }},
    {ZV_PLIST_STATE_PARSER_HIDE_OBJECT_WITH_ID,
     [](Parser& p, std::int64_t id) {
         // The empty list makes onTarget use the object id.
         onTarget(p, {}, id, [](QWidget* w) { w->hide(); });
         return false;
     }},
    {ZV_PLIST_STATE_PARSER_SHOW_OBJECT_WITH_ID,
     [](Parser& p, std::int64_t id) {
         onTarget(p, {}, id, [](QWidget* w) { w->show(); });
         return false;
     }},
    {ZV_PLIST_STATE_PARSER_ENABLE_OBJECT_WITH_ID,
     [](Parser& p, std::int64_t id) {
         onTarget(p, {}, id, [](QWidget* w) { w->setEnabled(true); });
         return false;
     }},
    {ZV_PLIST_STATE_PARSER_DISABLE_OBJECT_WITH_ID,
     [](Parser& p, std::int64_t id) {
         onTarget(p, {}, id, [](QWidget* w) { w->setEnabled(false); });
         return false;
     }},
    // Runs its own array, which is running: refused as a loop.
    {ZV_PLIST_STATE_PARSER_PROCESS_COMMANDS_FOR_ID,
     [](Parser& p, std::int64_t id) { return p.ZV_Plist_State_Processor_PROCESS_COMMANDS_FOR_ID(id); }},
};

// A handler reads the parameters it needs before it acts, so one it cannot read means an answer of
// false with nothing changed.
const CompoundCommand kCompoundCommands[] = {
    {ZV_PLIST_STATE_PARSER_HIDE_OBJECT_WITH_ID,
     [](Parser& p, const Array& a, std::int64_t id) { return onTarget(p, a, id, [](QWidget* w) { w->hide(); }); }},
    {ZV_PLIST_STATE_PARSER_SHOW_OBJECT_WITH_ID,
     [](Parser& p, const Array& a, std::int64_t id) { return onTarget(p, a, id, [](QWidget* w) { w->show(); }); }},
    {ZV_PLIST_STATE_PARSER_ENABLE_OBJECT_WITH_ID,
     [](Parser& p, const Array& a, std::int64_t id) { return onTarget(p, a, id, [](QWidget* w) { w->setEnabled(true); }); }},
    // No control to disable is a failure, as for the others.
    {ZV_PLIST_STATE_PARSER_DISABLE_OBJECT_WITH_ID,
     [](Parser& p, const Array& a, std::int64_t id) { return onTarget(p, a, id, [](QWidget* w) { w->setEnabled(false); }); }},
    {ZV_PLIST_STATE_PARSER_PROCESS_COMMANDS_FOR_ID,
     [](Parser& p, const Array& a, std::int64_t) {
         // The array to run is named by the first parameter; the object id passed in is not used,
         // and further parameters are ignored.
         const auto id = a.empty() ? std::nullopt : integerParameter(a[0]);
         return id && p.ZV_Plist_State_Processor_PROCESS_COMMANDS_FOR_ID(*id);
     }},
    {ZV_PLIST_STATE_PARSER_SET_TOOL_TIP_FOR_ID,
     [](Parser& p, const Array& a, std::int64_t id) {
         if (a.empty()) return false;
         const auto text = textParameter(a[0]);
         // Exactly two parameters name the control in the second. With one, or more than two, the
         // tool tip goes to the object id. A second parameter that is not an integer fails the
         // command.
         const auto tag = a.size() == 2 ? integerParameter(a[1]) : std::optional<std::int64_t>(id);
         return text && tag && p.ZV_Plist_State_Processor_SET_TOOL_TIP(*text, *tag);
     }},
    {ZV_PLIST_STATE_PARSER_LOAD_GRAPHIC_OBJECT_WITH_PATH_AND_ID,
     [](Parser& p, const Array& a, std::int64_t) {
         // Exactly two are required here, where most neighbouring handlers accept extra ones.
         if (a.size() != 2) return false;
         const auto name = textParameter(a[0]);
         const auto tag = integerParameter(a[1]);
         return name && tag && p.ZV_Plist_State_Processor_LOAD_GRAPHIC_OBJECT_WITH_PATH(*name, *tag);
     }},
    {ZV_PLIST_STATE_PARSER_LOAD_BACKGROUND_WITH_IMAGE,
     [](Parser& p, const Array& a, std::int64_t) {
         const auto name = a.empty() ? std::nullopt : textParameter(a[0]);
         return name && p.ZV_Plist_State_Processor_LOAD_BACKGROUND_WITH_IMAGE(*name);
     }},
    {ZV_PLIST_STATE_PARSER_ALLOW_FLASHING,
     [](Parser& p, const Array& a, std::int64_t) {
         const auto allow = a.empty() ? std::nullopt : flagParameter(a[0]);
         return allow && p.ZV_Plist_State_Processor_ALLOW_FLASHING(*allow);
     }},
    {ZV_PLIST_STATE_PARSER_FLASH_ID,
     [](Parser& p, const Array& a, std::int64_t) {
         if (a.size() < 2) return false;
         // The script gives the flag first and the tag second; the method takes them the other way
         // round.
         const auto on = flagParameter(a[0]);
         const auto tag = integerParameter(a[1]);
         return on && tag && p.ZV_Plist_State_Processor_FLASH_ID(*tag, *on);
     }},
    {ZV_PLIST_STATE_PARSER_SET_BACKGROUND_COLOR_FOR_OBJECT_ID,
     [](Parser& p, const Array& a, std::int64_t) {
         if (a.size() < 2) return false;
         const auto color = integerParameter(a[0]);
         const auto tag = integerParameter(a[1]);
         return color && tag && p.ZV_Plist_State_Processor_SET_BACKGROUND_COLOR(static_cast<std::uint64_t>(*color), *tag);
     }},
    {ZV_PLIST_STATE_PARSER_SET_FOREGROUND_COLOR_FOR_OBJECT_ID,
     [](Parser& p, const Array& a, std::int64_t) {
         if (a.size() < 2) return false;
         const auto name = textParameter(a[0]);
         const auto tag = integerParameter(a[1]);
         // Unreadable parameters are logged here. The method logs an unknown colour or a missing
         // button itself, and a list that is too short fails silently.
         if (name && tag) return p.ZV_Plist_State_Processor_SET_FOREGROUND_COLOR(*name, *tag);
         qWarning("Unable to set the foreground color");
         return false;
     }},
    {ZV_PLIST_STATE_PARSER_SET_TITLE_FOR_OBJECT_ID,
     [](Parser& p, const Array& a, std::int64_t) {
         if (a.size() < 2) return false;
         const auto title = textParameter(a[0]);
         const auto tag = integerParameter(a[1]);
         return title && tag && p.ZV_Plist_State_Processor_SET_TITLE(*title, *tag);
     }},
    {ZV_PLIST_STATE_PARSER_SET_TAG_FOR_OBJECT_ID,
     [](Parser& p, const Array& a, std::int64_t id) {
         // The parameter is the new tag; the object id says which control receives it.
         const auto tag = a.empty() ? std::nullopt : integerParameter(a[0]);
         return tag && p.ZV_Plist_State_Processor_SET_TAG(*tag, id);
     }},
    {ZV_PLIST_STATE_PARSER_SET_ATTRIBUTED_STRING_AS_HTML_WITH_FONT_NAME_WITH_SIZE_FOR_OBJECT_ID,
     [](Parser& p, const Array& a, std::int64_t) {
         if (a.size() < 4) return false;
         const auto html = textParameter(a[0]);
         const auto font = textParameter(a[1]);
         // A fractional size such as 12.5 is accepted here and cut to 12 by the method.
         const auto size = realParameter(a[2]);
         const auto tag = integerParameter(a[3]);
         return html && font && size && tag && p.ZV_Plist_State_Processor_SET_ATTRIBUTED_STRING_AS_HTML(*html, *font, *size, *tag);
     }},
    {ZV_PLIST_STATE_PARSER_BUTTON_WITH_ID_AT, [](Parser&, const Array&, std::int64_t) { return false; }},
    {ZV_PLIST_STATE_PARSER_IMAGE_WITH_ID_AND_PATH_AT, [](Parser&, const Array&, std::int64_t) { return false; }},
    {ZV_PLIST_STATE_PARSER_HIGHLIGHT_ID, [](Parser&, const Array&, std::int64_t) { return false; }},
};

// Gives a null image both when the bundle has no such resource and when the file cannot be read,
// so callers need only test isNull.
QImage namedImage(const QString& name)
{
    const QString path = pathForImageResource(name);
    return path.isEmpty() ? QImage() : QImage(path);
}

}  // namespace

// The name must match exactly, including case; an unknown name answers false, just as a failed
// command does.
bool ZV_Plist_State_Parser::doSimpleCommand(std::string_view command, std::int64_t objectId)
{
    for (const SimpleCommand& c : kSimpleCommands)
        if (c.name == command) return c.run(*this, objectId);
    return false;
}

// Some names stand in both tables. HIDE with a control to act on answers true here and false in
// the simple form, so the choice of form changes what the script is told.
bool ZV_Plist_State_Parser::doCompoundCommand(std::string_view command, const Array& parameters, std::int64_t objectId)
{
    for (const CompoundCommand& c : kCompoundCommands)
        if (c.name == command) return c.run(*this, parameters, objectId);
    return false;
}

// Works for any tagged widget, where the title and colour commands take buttons only.
bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_SET_TOOL_TIP(const QString& text, std::int64_t tag)
{
    QWidget* target = findObjectWithTag(tag);
    if (!target) return false;
    target->setToolTip(text);
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_LOAD_GRAPHIC_OBJECT_WITH_PATH(const QString& imageName,
                                                                                  std::int64_t tag)
{
    // The cast gives null both for an unknown tag and for a control that is not a label, so one
    // test covers both.
    if (auto* imageView = qobject_cast<QLabel*>(findObjectWithTag(tag))) {
        const QImage image = namedImage(imageName);
        // An image that cannot be loaded leaves the label's present picture in place.
        if (!image.isNull()) imageView->setPixmap(QPixmap::fromImage(image));
    }
    return false;  // as scripts have always been told
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_LOAD_BACKGROUND_WITH_IMAGE(const QString& imageName)
{
    const QImage image = namedImage(imageName);
    if (!tutorialWindow_ || image.isNull()) return false;
    QPalette palette = tutorialWindow_->palette();
    // The picture is fitted to the window's size at this moment, without keeping its proportions.
    // The brush is not rescaled later, so a window that changes size needs the command again.
    palette.setBrush(QPalette::Window, QBrush(image.scaled(tutorialWindow_->size(), Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation)));
    tutorialWindow_->setPalette(palette);
    tutorialWindow_->setAutoFillBackground(true);
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_ALLOW_FLASHING(bool allow)
{
    // Set before the buttons are raised. Turning flashing off leaves flashingTagIds_ as it is;
    // only the pressed look of the buttons is removed.
    flashing_ = allow;
    if (!allow) {
        // Nothing may stay lit: the buttons of the script and any still flashing.
        auto unlight = [this](std::int64_t tag) {
            if (auto* button = qobject_cast<QAbstractButton*>(findObjectWithTag(tag))) button->setDown(false);
        };
        // Script keys are decimal tags, so "12" raises button 12. Tags without a button are passed
        // over.
        for (const auto& entry : plistDictionary()) unlight(std::strtoll(entry.first.c_str(), nullptr, 10));
        // A second pass is needed because FLASH_ID accepts tags that are not keys of the script.
        for (const auto& entry : flashingTagIds_) unlight(entry.first);
    }
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_FLASH_ID(std::int64_t tag, bool flashOn)
{
    // A tag already listed keeps its state and the command answers false, even when the new flag
    // differs.
    if (flashingTagIds_.count(tag)) return false;
    flashingTagIds_[tag] = flashOn;
    // Switching off raises the button at once. The tag has been recorded by now whether or not a
    // control carries it, so the answer is true either way.
    if (!flashOn)
        if (auto* button = qobject_cast<QAbstractButton*>(findObjectWithTag(tag))) button->setDown(false);
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_SET_BACKGROUND_COLOR(std::uint64_t, std::int64_t tag)
{
    auto* button = qobject_cast<QAbstractButton*>(findObjectWithTag(tag));
    if (!button) return false;
    // Starting from the button's own palette keeps its other colours, such as a text colour set by
    // SET_FOREGROUND_COLOR.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Qt::red);
    button->setPalette(palette);
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_SET_FOREGROUND_COLOR(const QString& colorName, std::int64_t tag)
{
    // Names are compared with case, so "red" is found and "Red" is not.
    static const std::pair<const char*, QColor> kColors[] = {
        {"red", QColor(255, 0, 0)},   {"white", QColor(255, 255, 255)}, {"blue", QColor(0, 0, 255)},
        {"green", QColor(0, 255, 0)}, {"black", QColor(0, 0, 0)},       {"orange", QColor(255, 128, 0)},
        {"gray", QColor(128, 128, 128)},
    };
    auto* button = qobject_cast<QAbstractButton*>(findObjectWithTag(tag));
    const auto color = std::find_if(std::begin(kColors), std::end(kColors),
                                    [&](const auto& c) { return colorName == QLatin1String(c.first); });
    // A missing button and an unknown name end alike, with a warning and the palette untouched.
    if (!button || color == std::end(kColors)) {
        qWarning("Unable to set the foreground color");
        return false;
    }
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color->second);
    button->setPalette(palette);
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_SET_TITLE(const QString& title, std::int64_t tag)
{
    // Labels and text fields carry no title here: the cast gives null for them and the command
    // fails.
    auto* button = qobject_cast<QAbstractButton*>(findObjectWithTag(tag));
    if (!button) return false;
    button->setText(title);
    return true;
}

bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_SET_TAG(std::int64_t newTag, std::int64_t objectId)
{
    QWidget* target = findObjectWithTag(objectId);
    if (!target) return false;
    setTag(target, newTag);
    // Flash states are kept by tag, so the state has to move with the control. Retagging 5 as 9
    // turns the entry 5:true into 9:true and replaces a state already held for 9. Without this the
    // entry would go on naming a tag the control no longer has.
    if (const auto state = flashingTagIds_.find(objectId); state != flashingTagIds_.end()) {
        // Copied out first, because erase invalidates the iterator.
        const bool on = state->second;
        flashingTagIds_.erase(state);
        flashingTagIds_[newTag] = on;
    }
    return true;
}

// Checks the text, size, font and control before changing anything, then lays the HTML out in a
// QTextDocument and hands the result over in the form each kind of control can show: rich text for
// a label, plain text with a matching font for a button or a line edit.
bool ZV_Plist_State_Parser::ZV_Plist_State_Processor_SET_ATTRIBUTED_STRING_AS_HTML(const QString& html,
                                                                                  const QString& fontName, double size,
                                                                                  std::int64_t tag)
{
    // Returns false so that a check can log and leave in one statement.
    const auto fail = [&html] {
        qWarning("Couldn't set attributed string of HTML:%s to object.", qUtf8Printable(html));
        return false;
    };
    // The document is declared ISO-8859-1 and built from ASCII only.
    for (const QChar c : html)
        if (c.unicode() > 0x7f) return false;
    const double points = std::trunc(size);
    // The size is truncated before the test, so 0.5 becomes 0 and is refused while 1000.9 becomes
    // 1000 and passes. Written as a negated range, the test also refuses NaN, for which every
    // comparison is false.
    if (!(points >= 1 && points <= 1000)) return fail();
    // Qt would quietly substitute another family for an unknown one, so the name is checked
    // against the installed families.
    if (!QFontDatabase::families().contains(fontName, Qt::CaseInsensitive)) return fail();
    QWidget* target = findObjectWithTag(tag);
    if (!target) return fail();

    // arg replaces the marker in the template only, so a percent sign followed by a digit inside
    // the HTML comes through unchanged.
    const QString document =
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                       "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head><meta http-equiv=\"Content-Type\" "
                       "content=\"text/html; charset=iso-8859-1\"></head><body bgcolor=\"#000000\">%1</body></html>")
            .arg(html);
    QTextDocument text;
    text.setHtml(document);
    QTextCursor all(&text);
    // A merge affects only the selection, so the whole document is selected first.
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Merging sets the alignment alone and keeps the other block properties that came from the
    // HTML; setting the format would drop them.
    all.mergeBlockFormat(centred);
    QTextCharFormat font;
    font.setFontFamilies({fontName});
    font.setFontPointSize(points);
    // Family and size replace those given in the HTML, while bold, italics and colours survive the
    // merge.
    all.mergeCharFormat(font);

    // Plain text carries no formatting, so buttons and line edits get the family and size through
    // their own font. The range check above guarantees that the cast to int fits.
    const QFont plainFont(fontName, static_cast<int>(points));
    if (auto* label = qobject_cast<QLabel*>(target)) {
        // Set explicitly, so the label does not have to guess whether its text is markup.
        label->setTextFormat(Qt::RichText);
        label->setText(text.toHtml());
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setText(text.toPlainText());
        button->setFont(plainFont);
    } else if (auto* field = qobject_cast<QLineEdit*>(target)) {
        field->setText(text.toPlainText());
        field->setFont(plainFont);
        // The centring applied to the document was lost with the conversion to plain text, so the
        // field is centred itself.
        field->setAlignment(Qt::AlignHCenter);
    } else {
        // The tag belongs to some other kind of widget, which has been left unchanged.
        return fail();
    }
    return true;
}

}  // namespace qb
