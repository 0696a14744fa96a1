#pragma once
// Building and reading the keyed class nodes of the playlist's persistent classes. A writer owns
// its children until Commit moves them into the target; a reader looks keys up in one node's
// map and reports the first missing or mistyped key.

#include "engine/foundation/QBMediaPlayerCrossPlatformGUID.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <cmath>
#include <functional>
#include <string>

class QBMediaPlayerNodeWriter {
public:
    using Node = QBMediaPlayerSerializationObject;
    ~QBMediaPlayerNodeWriter()
    {
        for (auto& [k, c] : children_) delete c;
    }

    // Each adder records the first failure; later adders then do nothing.
    void UInt32(unsigned long long key, unsigned v) { Add(key, [v](Node* c) { return c->SetUInt32(v); }); }
    void Int32(unsigned long long key, int v) { Add(key, [v](Node* c) { return c->SetInt32(v); }); }
    void Enum(unsigned long long key, int v) { Add(key, [v](Node* c) { return c->SetEnum(v); }); }
    void Double(unsigned long long key, double v) { Add(key, [v](Node* c) { return c->SetDouble(v); }); }
    void Bool(unsigned long long key, bool v) { Add(key, [v](Node* c) { return c->SetBOOL(v); }); }
    void String(unsigned long long key, const std::string& v) { Add(key, [&v](Node* c) { return c->SetString(v); }); }
    void Guid(unsigned long long key, const QBMediaPlayerCrossPlatformGUID& v)
    {
        Add(key, [&v](Node* c) { return c->SetGUID(v); });
    }
    // A child written by another object's writer (a base class, a ramp, a transition).
    void Child(unsigned long long key, const std::function<unsigned(Node*)>& write) { Add(key, write); }

    unsigned Status() const { return status_; }
    // Stores the children, class name and version 0 into `node`. A child that could not be made
    // (6) leaves the node untouched; any other failure clears it.
    unsigned Commit(Node* node, const char* className)
    {
        if (status_ == QBMediaPlayerStatus::OutOfMemory) return status_;
        if (status_ != QBMediaPlayerStatus::Success) {
            node->Clear();
            return status_;
        }
        if (node->SetMap(children_) != QBMediaPlayerStatus::Success) {
            node->Clear();
            return QBMediaPlayerStatus::Failed;
        }
        node->SetSerializedClassName(className);
        node->SetVersion(0);
        return QBMediaPlayerStatus::Success;
    }

private:
    void Add(unsigned long long key, const std::function<unsigned(Node*)>& write)
    {
        if (status_ != QBMediaPlayerStatus::Success) return;
        Node* c = Node::Create();
        if (!c) {
            status_ = QBMediaPlayerStatus::OutOfMemory;
            return;
        }
        children_[key] = c;
        status_ = write(c);
    }

    Node::NumericMapType children_;
    unsigned status_ = QBMediaPlayerStatus::Success;
};

class QBMediaPlayerNodeReader {
public:
    using Node = QBMediaPlayerSerializationObject;
    // Ok() is false for a node of another version or without a map.
    explicit QBMediaPlayerNodeReader(const Node* node)
    {
        ok_ = node && node->GetVersion() == 0 && node->GetMap(&map_) == QBMediaPlayerStatus::Success;
    }
    bool Ok() const { return ok_; }
    bool Has(unsigned long long key) const { return Find(key) != nullptr; }
    Node* Find(unsigned long long key) const
    {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second;
    }
    // Readers of required keys: false (and Ok() false) when missing or of another kind.
    bool UInt32(unsigned long long key, unsigned* v) { return Check(Find(key) && Find(key)->GetUInt32(v) == 0); }
    bool Int32(unsigned long long key, int* v) { return Check(Find(key) && Find(key)->GetInt32(v) == 0); }
    bool Enum(unsigned long long key, int* v) { return Check(Find(key) && Find(key)->GetEnum(v) == 0); }
    bool Bool(unsigned long long key, bool* v) { return Check(Find(key) && Find(key)->GetBOOL(v) == 0); }
    bool String(unsigned long long key, std::string* v) { return Check(Find(key) && Find(key)->GetString(v) == 0); }
    bool Guid(unsigned long long key, QBMediaPlayerCrossPlatformGUID* v)
    {
        return Check(Find(key) && Find(key)->GetGUID(v) == 0);
    }
    // Doubles read from files must be finite.
    bool Double(unsigned long long key, double* v)
    {
        return Check(Find(key) && Find(key)->GetDouble(v) == 0 && std::isfinite(*v));
    }
    // A normalized position: finite and within 0..1.
    bool Fraction(unsigned long long key, double* v) { return Double(key, v) && Check(*v >= 0.0 && *v <= 1.0); }
    // Optional keys: absent leaves the value as it is; present must read.
    bool OptUInt32(unsigned long long key, unsigned* v) { return !Has(key) || UInt32(key, v); }
    bool OptBool(unsigned long long key, bool* v) { return !Has(key) || Bool(key, v); }
    bool OptString(unsigned long long key, std::string* v) { return !Has(key) || String(key, v); }
    bool OptEnum(unsigned long long key, int* v) { return !Has(key) || Enum(key, v); }
    bool OptDouble(unsigned long long key, double* v) { return !Has(key) || Double(key, v); }
    bool Check(bool good)
    {
        if (!good) ok_ = false;
        return good;
    }

private:
    Node::NumericMapType map_;
    bool ok_ = false;
};
