#pragma once
// Engine-to-application callback records: a procedure, a callback kind and a target object.
// Calling a record runs its procedure on the calling thread; the standard procedures send the
// kind's message to the target when the target implements that kind's delegate interface and do
// nothing otherwise. Records hold a counted reference to their target.

#include <memory>
#include <string>

enum GlobalCallerCallSpecifier : unsigned {
    GlobalCallerNormalizedPlayListLocation = 1,
    GlobalCallerFrameIndexPlayListLocation = 2,
    GlobalCallerFileNameQuery = 11,
    GlobalCallerFontPropertiesQuery = 16,
    GlobalCallerPlayListPropertiesChanged = 17,
};

// Base of every object that records may target.
class GlobalCallerCallTarget {
public:
    virtual ~GlobalCallerCallTarget() = default;
};

// The delegate interfaces of the kinds; a target implements those it answers.
class GlobalCallerNormalizedLocationDelegate {
public:
    virtual ~GlobalCallerNormalizedLocationDelegate() = default;
    virtual void normalizedPlayListLocationUpdated(double location) = 0;
};
class GlobalCallerFrameIndexLocationDelegate {
public:
    virtual ~GlobalCallerFrameIndexLocationDelegate() = default;
    virtual void frameIndexPlayListLocationUpdated(unsigned frame) = 0;
};
class GlobalCallerPropertiesChangedDelegate {
public:
    virtual ~GlobalCallerPropertiesChangedDelegate() = default;
    virtual void playListPropertiesChangedNotification() = 0;
};
class GlobalCallerFileNameQueryDelegate {
public:
    virtual ~GlobalCallerFileNameQueryDelegate() = default;
    // The replacement file, or false when the application has none.
    virtual bool fileMissing(const std::string& name, std::string* newFileName) = 0;
};
class GlobalCallerFontPropertiesQueryDelegate {
public:
    virtual ~GlobalCallerFontPropertiesQueryDelegate() = default;
    // Each answer may be left unset (false).
    virtual void fontMissing(const std::string& path, const std::string& token, bool* hasPath, std::string* newPath,
                             bool* hasToken, std::string* newToken) = 0;
};

class GlobalCallerCallType {
public:
    using Procedure = void (*)(GlobalCallerCallType* record);
    GlobalCallerCallType(std::shared_ptr<GlobalCallerCallTarget> target, GlobalCallerCallSpecifier kind,
                         Procedure procedure)
        : procedure_(procedure), kind_(kind), target_(std::move(target))
    {
    }
    GlobalCallerCallType(const GlobalCallerCallType&) = default;
    GlobalCallerCallType& operator=(const GlobalCallerCallType&) = default;
    virtual ~GlobalCallerCallType() = default;

    void Call() { procedure_(this); }
    // The same registration: procedure, kind and target equal; the payload is not compared.
    bool SameRegistration(const GlobalCallerCallType& other) const
    {
        return procedure_ == other.procedure_ && kind_ == other.kind_ && target_ == other.target_;
    }
    GlobalCallerCallSpecifier Kind() const { return kind_; }
    GlobalCallerCallTarget* Target() const { return target_.get(); }

private:
    Procedure procedure_;
    GlobalCallerCallSpecifier kind_;
    std::shared_ptr<GlobalCallerCallTarget> target_;
};

class GlobalCallerCallType_double_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_double_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                          GlobalCallerCallSpecifier kind = GlobalCallerNormalizedPlayListLocation,
                                          Procedure procedure = &Send);
    double payload = 0.0;
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_uint32_t_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_uint32_t_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                            GlobalCallerCallSpecifier kind = GlobalCallerFrameIndexPlayListLocation,
                                            Procedure procedure = &Send);
    unsigned payload = 0;
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallTypeProcedure : public GlobalCallerCallType {
public:
    GlobalCallerCallTypeProcedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                  GlobalCallerCallSpecifier kind = GlobalCallerPlayListPropertiesChanged,
                                  Procedure procedure = &Send);
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_FileNameQuery_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_FileNameQuery_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                 GlobalCallerCallSpecifier kind = GlobalCallerFileNameQuery,
                                                 Procedure procedure = &Send);
    std::string missingFileName;             // in
    std::string* newFileName = nullptr;      // out; untouched when the application has no answer
    static void Send(GlobalCallerCallType* record);
};

class GlobalCallerCallType_FontPropertiesQuery_Procedure : public GlobalCallerCallType {
public:
    GlobalCallerCallType_FontPropertiesQuery_Procedure(std::shared_ptr<GlobalCallerCallTarget> target,
                                                       GlobalCallerCallSpecifier kind = GlobalCallerFontPropertiesQuery,
                                                       Procedure procedure = &Send);
    std::string fontPath, fontToken;     // in
    std::string* newFontPath = nullptr;  // out
    std::string* newFontToken = nullptr;  // out
    static void Send(GlobalCallerCallType* record);
};
