#pragma once
// A content that records what the panels send it, and an owner that records what the panels
// ask of it.

#include "app/corrections/panels/expandablePanel.h"

#include <QAbstractButton>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qb::panels::test {

class RecordingContent : public PanelContent {
public:
    std::map<std::string, Value, std::less<>> values;
    std::vector<std::pair<std::string, Value>> sent;
    bool video = false;
    std::optional<double> nextNode;
    std::vector<double> playHeadMoves;
    bool onSpeedKeyframe = false;
    mutable int reads = 0;

    std::optional<Value> valueForKey(std::string_view key) const override
    {
        ++reads;
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    KeyStatus setValue(const Value& value, std::string_view key) override
    {
        sent.emplace_back(std::string(key), value);
        values[std::string(key)] = value;
        emit valueChanged(QString::fromUtf8(key.data(), qsizetype(key.size())));
        return KeyStatus::ok;
    }
    // A change made elsewhere (another window, the play head).
    void changeElsewhere(const std::string& key, const Value& value)
    {
        values[key] = value;
        emit valueChanged(QString::fromStdString(key));
    }
    bool isVideoSource() const override { return video; }
    std::optional<double> locationOfNextSpeedNode(int direction) override
    {
        directions.push_back(direction);
        return nextNode;
    }
    void moveNormalizedPlayHead(double location) override { playHeadMoves.push_back(location); }
    bool playHeadIsOnSpeedKeyframe() override { return onSpeedKeyframe; }
    std::vector<int> directions;
};

class RecordingOwner : public expandablePanelDelegate {
public:
    std::vector<int> pressedTags;
    int showHideChanges = 0;
    bool allowPanels = true;
    std::vector<std::optional<std::string>> refreshes;

    void buttonPressed(QObject* sender) override { pressedTags.push_back(buttonTag(sender)); }
    void showHideChange() override { ++showHideChanges; }
    bool canShowPanel(expandablePanel*) override { return allowPanels; }
    void refreshMedia(expandablePanel*, const std::optional<std::string>& key) override { refreshes.push_back(key); }
};

// Presses a button of the panel's form by tag, as a click would.
inline void press(expandablePanel& panel, int tag)
{
    for (auto* b : panel.findChildren<QAbstractButton*>()) {
        if (buttonTag(b) == tag && !b->inherits("QRadioButton")) {
            b->click();
            return;
        }
    }
    // Tags with no button on the form (the owner's, other groups): as if one were pressed.
    QObject sender;
    setButtonTag(&sender, tag);
    panel.buttonPressed(&sender);
}

}  // namespace qb::panels::test
