#pragma once
// A text validator that refuses edits longer than a maximum number of characters; a refused
// keystroke or paste is simply not applied.

#include <QValidator>

#include <climits>

namespace qb {

class MaxLengthFormatter : public QValidator {
    Q_OBJECT
public:
    explicit MaxLengthFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    int maximumLength() const { return maximumLength_; }
    void setMaximumLength(int length) { maximumLength_ = length; }

    // Acceptable exactly when the text is at most maximumLength characters (compared unsigned,
    // so a negative maximum accepts everything); the text is never changed.
    State validate(QString& input, int& pos) const override;

private:
    int maximumLength_ = INT_MAX;
};

}  // namespace qb
