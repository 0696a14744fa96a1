#pragma once
// The application's handles on copied storyboard items: an entry representation or a
// transition representation, owned by the wrapper, written to and rebuilt from serialization
// trees for the pasteboard and drags.

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntryTransition.h"

#include <memory>

class QBObjCMediaPlayerClipboardRepresentation {
public:
    virtual ~QBObjCMediaPlayerClipboardRepresentation() = default;
};

template <class R>
class QBObjCMediaPlayerClipboardRepresentationOf : public QBObjCMediaPlayerClipboardRepresentation {
public:
    using Wrapper = std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationOf>;

    // Empty.
    QBObjCMediaPlayerClipboardRepresentationOf() = default;
    // Takes the representation over and clears the caller's pointer; null leaves it empty.
    explicit QBObjCMediaPlayerClipboardRepresentationOf(R** representation)
    {
        if (!representation) return;
        representation_.reset(*representation);
        *representation = nullptr;
    }

    // Lends the representation: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(R** representation) const
    {
        if (!representation_) return 1;
        if (!representation) return 2;
        *representation = representation_.get();
        return 0;
    }

    // A wrapper of the representation a tree holds; null for null or a tree that does not
    // rebuild as this kind.
    static Wrapper CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree)
    {
        QBMediaPlayerSerializationObject* node = nullptr;
        if (!tree || tree->getCPPObject(&node) != 0 || !node) return nullptr;
        R* rebuilt = R::Create(node);
        if (!rebuilt) return nullptr;
        return std::make_unique<QBObjCMediaPlayerClipboardRepresentationOf>(&rebuilt);
    }

    // The representation as a new tree; null when empty or when it cannot be written.
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> serialize() const
    {
        if (!representation_) return nullptr;
        auto node = std::make_unique<QBMediaPlayerSerializationObject>();
        if (representation_->Serialize(node.get()) != 0) return nullptr;
        QBMediaPlayerSerializationObject* handed = node.release();
        auto w = std::make_unique<QBObjCMediaPlayerSerializationObject>(&handed);
        delete handed;  // still ours when the wrapper did not take it
        return w;
    }

private:
    std::unique_ptr<R> representation_;
};

using QBObjCMediaPlayerClipboardRepresentationPlayListEntry =
    QBObjCMediaPlayerClipboardRepresentationOf<QBMediaPlayerClipboardRepresentationPlayListEntry>;
using QBObjCMediaPlayerClipboardRepresentationPlayListEntryTransition =
    QBObjCMediaPlayerClipboardRepresentationOf<QBMediaPlayerClipboardRepresentationPlayListEntryTransition>;
