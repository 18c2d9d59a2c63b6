// The host's database library acdb18: run-time classes, the system registry
// with its dynamic linker, the AcString class and acdbFail.
#pragma once

#include <memory>

#include "achar.h"

#if defined(ACDB18_BUILD)
#define ACDB18_API HOST_EXPORT
#else
#define ACDB18_API HOST_IMPORT
#endif

// A run-time class descriptor. Classes form a single-inheritance tree.
class ACDB18_API AcRxClass {
public:
    AcRxClass(const ACHAR* name, const AcRxClass* parent);
    AcRxClass(const AcRxClass&) = delete;
    AcRxClass& operator=(const AcRxClass&) = delete;
    ~AcRxClass();

    const ACHAR* name() const;
    const AcRxClass* myParent() const;
    // True when this class is `other` or derives from it.
    bool isDerivedFrom(const AcRxClass* other) const;

private:
    const ACHAR* name_;
    const AcRxClass* parent_;
};

// The root of the host's run-time class tree.
class ACDB18_API AcRxObject {
public:
    AcRxObject();
    AcRxObject(const AcRxObject&) = delete;
    AcRxObject& operator=(const AcRxObject&) = delete;
    virtual ~AcRxObject();

    // The object's run-time class; may be null for an object that names none.
    virtual AcRxClass* isA() const;
    static AcRxClass* desc();
};

// A dictionary of named host objects. It does not own what it holds.
class ACDB18_API AcRxDictionary : public AcRxObject {
public:
    AcRxDictionary();
    ~AcRxDictionary() override;

    AcRxClass* isA() const override;
    static AcRxClass* desc();

    // The object stored under `key`, or null.
    AcRxObject* at(const ACHAR* key) const;
    // Stores `object` under `key` (null removes it); answers what was there.
    AcRxObject* atPut(const ACHAR* key, AcRxObject* object);
    AcRxObject* remove(const ACHAR* key);

private:
    struct Entries;
    std::unique_ptr<Entries> entries_;
};

// The host's dynamic linker, which loads and unloads modules.
class ACDB18_API AcRxDynamicLinker : public AcRxObject {
public:
    AcRxDynamicLinker();
    ~AcRxDynamicLinker() override;

    AcRxClass* isA() const override;
    static AcRxClass* desc();

    // Lets the host unload the module behind `appId`.
    virtual bool unlockApplication(void* appId) const;
    // Records that the module behind `appId` can serve several drawings.
    virtual bool registerAppMDIAware(void* appId) const;
};

// The host's system registry; "DynamicLinker" holds the dynamic linker.
ACDB18_API AcRxDictionary* acrxSysRegistry();

// The host's wide string.
class ACDB18_API AcString {
public:
    AcString();
    AcString(const AcString&) = delete;
    AcString& operator=(const AcString&) = delete;
    ~AcString();

    // Replaces the text with a copy of `text` (null assigns the empty text).
    AcString& assign(const ACHAR* text);
    // The zero-terminated text; never null.
    const ACHAR* kwszPtr() const;

private:
    struct Text;
    std::unique_ptr<Text> text_;  // null while nothing is assigned
};

extern "C" {
// Reports a failure message to the host.
ACDB18_API void acdbFail(const ACHAR* message);
}
