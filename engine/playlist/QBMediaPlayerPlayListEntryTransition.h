#pragma once
// A transition joins an entry (the front entry, which owns it) to the next entry of its track
// (the back entry). Its region covers the front entry's span from a normalized start to its end
// and the back entry's span from its start to a normalized end; inside it the kinds answer the
// opacity factors of the two pictures or the gains of the two sounds. A transition has no lock:
// the holding entry's transition lock guards it.

#include "engine/foundation/QBMediaPlayerSerializable.h"

class QBMediaPlayerImage;
class QBMediaPlayerSerializationObject;

class QBMediaPlayerPlayListEntryTransition : public QBMediaPlayerSerializable {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryTransition";

    QBMediaPlayerPlayListEntryTransition() = default;
    QBMediaPlayerPlayListEntryTransition(const QBMediaPlayerPlayListEntryTransition&) = default;
    QBMediaPlayerPlayListEntryTransition& operator=(const QBMediaPlayerPlayListEntryTransition&) = default;
    virtual ~QBMediaPlayerPlayListEntryTransition() = 0;

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    // Only the J/L split has a control point; the other kinds answer 4.
    virtual unsigned CreateNormalizedControlPoint(double position);
    virtual unsigned DeleteNormalizedControlPoint(unsigned index);
    virtual unsigned SetControlPointNormalizedPosition(unsigned index, double position);
    virtual unsigned GetControlPointNormalizedPosition(unsigned index, double* position);
    virtual unsigned ResetControlPointsToDefault(unsigned frontFrames, unsigned backFrames);

    unsigned SetFrontEntryNormalizedTransitionStart(double start);
    unsigned GetFrontEntryNormalizedTransitionStart(double* start) const;
    unsigned SetBackEntryNormalizedTransitionEnd(double end);
    unsigned GetBackEntryNormalizedTransitionEnd(double* end) const;
    bool IsValid() const { return valid_; }

protected:
    // The base's own reader and writer, called by class so that a kind can read its key-1 node.
    unsigned BaseSerialize(QBMediaPlayerSerializationObject* node);
    unsigned BaseDeserialize(QBMediaPlayerSerializationObject* node);
    void CopyPositions(const QBMediaPlayerPlayListEntryTransition& other)
    {
        frontEntryNormalizedTransitionStart_ = other.frontEntryNormalizedTransitionStart_;
        backEntryNormalizedTransitionEnd_ = other.backEntryNormalizedTransitionEnd_;
    }

    double frontEntryNormalizedTransitionStart_ = 1.0;
    double backEntryNormalizedTransitionEnd_ = 0.0;
    bool valid_ = true;
};

class QBMediaPlayerPlayListEntryTransitionVisual : public QBMediaPlayerPlayListEntryTransition {
public:
    enum Type : unsigned { TypeVisual = 0, TypeDissolve = 1 };
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryTransitionVisual";

    ~QBMediaPlayerPlayListEntryTransitionVisual() override = default;
    virtual Type GetType() const { return TypeVisual; }
    virtual unsigned CopyParameters(QBMediaPlayerPlayListEntryTransitionVisual* other);
    // Opacity factors of the front and back pictures at elapsed fraction x of the region.
    virtual unsigned GetEntryOpacityAndAlphas(double x, double* front, double* back, QBMediaPlayerImage* frontImage,
                                              QBMediaPlayerImage* backImage, bool* flag) = 0;

    static QBMediaPlayerPlayListEntryTransitionVisual* Copy(const QBMediaPlayerPlayListEntryTransitionVisual* source);
    static QBMediaPlayerPlayListEntryTransitionVisual* Create(QBMediaPlayerSerializationObject* node);
    static unsigned SelectiveDeserialize(QBMediaPlayerPlayListEntryTransitionVisual* target,
                                         QBMediaPlayerSerializationObject* node);
};

class QBMediaPlayerPlayListEntryTransitionVisualDissolve : public QBMediaPlayerPlayListEntryTransitionVisual {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryTransitionVisualDissolve";

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    Type GetType() const override { return TypeDissolve; }
    // The back picture is laid over the opaque front one with an opacity growing from 0 to 1.
    unsigned GetEntryOpacityAndAlphas(double x, double* front, double* back, QBMediaPlayerImage* frontImage,
                                      QBMediaPlayerImage* backImage, bool* flag) override;
};

class QBMediaPlayerPlayListEntryTransitionAudible : public QBMediaPlayerPlayListEntryTransition {
public:
    enum Type : unsigned { TypeAudible = 0, TypeDissolve = 1, TypeJLSplit = 2, TypeOverlap = 3 };
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryTransitionAudible";

    ~QBMediaPlayerPlayListEntryTransitionAudible() override = default;
    virtual Type GetType() const { return TypeAudible; }
    virtual unsigned CopyParameters(QBMediaPlayerPlayListEntryTransitionAudible* other);
    // Gains of the front and back sounds at elapsed fraction x of the region.
    virtual unsigned GetGains(double x, double* front, double* back) = 0;

    static QBMediaPlayerPlayListEntryTransitionAudible* Copy(const QBMediaPlayerPlayListEntryTransitionAudible* source);
    static QBMediaPlayerPlayListEntryTransitionAudible* Create(QBMediaPlayerSerializationObject* node);
    static unsigned SelectiveDeserialize(QBMediaPlayerPlayListEntryTransitionAudible* target,
                                         QBMediaPlayerSerializationObject* node);
};

class QBMediaPlayerPlayListEntryTransitionAudibleDissolve : public QBMediaPlayerPlayListEntryTransitionAudible {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryTransitionAudibleDissolve";
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    Type GetType() const override { return TypeDissolve; }
    unsigned GetGains(double x, double* front, double* back) override;
};

class QBMediaPlayerPlayListEntryTransitionAudibleOverlap : public QBMediaPlayerPlayListEntryTransitionAudible {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryTransitionAudibleOverlap";
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    Type GetType() const override { return TypeOverlap; }
    unsigned GetGains(double x, double* front, double* back) override;
};

class QBMediaPlayerPlayListEntryTransitionAudibleJLSplit : public QBMediaPlayerPlayListEntryTransitionAudible {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryTransitionAudibleJLSplit";
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    Type GetType() const override { return TypeJLSplit; }
    unsigned GetGains(double x, double* front, double* back) override;
    unsigned SetControlPointNormalizedPosition(unsigned index, double position) override;
    unsigned GetControlPointNormalizedPosition(unsigned index, double* position) override;
    // Puts the switch at the cut: the region's share in the front entry over the whole region.
    unsigned ResetControlPointsToDefault(unsigned frontFrames, unsigned backFrames) override;

private:
    double controlPointPosition_ = 0.5;
};
