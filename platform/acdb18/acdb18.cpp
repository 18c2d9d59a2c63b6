// The host stand-in's database library: run-time classes, the system
// registry with the host's dynamic linker, AcString and acdbFail.
#include "acdb18.h"

#include <map>
#include <string>

#include "acdb18_standin.h"
#include "hosttext.h"

// ---- AcRxClass --------------------------------------------------------------

AcRxClass::AcRxClass(const ACHAR* name, const AcRxClass* parent) : name_(name), parent_(parent) {}

AcRxClass::~AcRxClass() = default;

// The descriptor keeps the pointer it was built with, not a copy, so the name must outlive it. The
// descriptors built here pass string literals.
const ACHAR* AcRxClass::name() const { return name_; }

const AcRxClass* AcRxClass::myParent() const { return parent_; }

// Walks from this class up through the parents and compares addresses, not names. A class counts
// as derived from itself, and a null `other` gives false. For example, AcRxDictionary's descriptor
// asked about AcRxObject's misses on the first step and matches on the second.
bool AcRxClass::isDerivedFrom(const AcRxClass* other) const {
    for (const AcRxClass* c = this; c != nullptr; c = c->parent_) {
        if (c == other) return true;
    }
    return false;
}

// ---- AcRxObject -------------------------------------------------------------

AcRxObject::AcRxObject() = default;

AcRxObject::~AcRxObject() = default;

AcRxClass* AcRxObject::desc() {
    // Built on the first call and shared by later ones, so its address can serve as the class's
    // identity in isDerivedFrom. The null parent ends that walk.
    static AcRxClass cls(ACRX_T("AcRxObject"), nullptr);
    return &cls;
}

AcRxClass* AcRxObject::isA() const { return desc(); }

// ---- AcRxDictionary ---------------------------------------------------------

struct AcRxDictionary::Entries {
    // The transparent comparison lets find take a string view, so a lookup does not build an
    // AcStdString.
    std::map<AcStdString, AcRxObject*, std::less<>> byKey;
};

AcRxDictionary::AcRxDictionary() : entries_(std::make_unique<Entries>()) {}

// Defaulted here because Entries is complete only in this file. The map goes, but the objects it
// points to are not deleted.
AcRxDictionary::~AcRxDictionary() = default;

AcRxClass* AcRxDictionary::desc() {
    static AcRxClass cls(ACRX_T("AcRxDictionary"), AcRxObject::desc());
    return &cls;
}

AcRxClass* AcRxDictionary::isA() const { return desc(); }

AcRxObject* AcRxDictionary::at(const ACHAR* key) const {
    if (key == nullptr) return nullptr;
    const auto found = entries_->byKey.find(std::basic_string_view<ACHAR>(key));
    return found == entries_->byKey.end() ? nullptr : found->second;
}

AcRxObject* AcRxDictionary::atPut(const ACHAR* key, AcRxObject* object) {
    if (key == nullptr) return nullptr;
    // Null is never stored, so a null from `at` means that the key is absent.
    if (object == nullptr) return remove(key);
    // For a new key operator[] creates a null slot, so the answer is null. For a known key it is
    // the object being replaced, which the dictionary does not delete.
    AcRxObject*& slot = entries_->byKey[AcStdString(key)];
    AcRxObject* previous = slot;
    slot = object;
    return previous;
}

AcRxObject* AcRxDictionary::remove(const ACHAR* key) {
    if (key == nullptr) return nullptr;
    const auto found = entries_->byKey.find(std::basic_string_view<ACHAR>(key));
    if (found == entries_->byKey.end()) return nullptr;
    AcRxObject* previous = found->second;
    entries_->byKey.erase(found);
    return previous;
}

// ---- AcRxDynamicLinker ------------------------------------------------------

AcRxDynamicLinker::AcRxDynamicLinker() = default;

AcRxDynamicLinker::~AcRxDynamicLinker() = default;

AcRxClass* AcRxDynamicLinker::desc() {
    static AcRxClass cls(ACRX_T("AcRxDynamicLinker"), AcRxObject::desc());
    return &cls;
}

AcRxClass* AcRxDynamicLinker::isA() const { return desc(); }

// The stand-in host keeps every module loaded and serves one drawing at a
// time, so both requests succeed without further effect.
bool AcRxDynamicLinker::unlockApplication(void*) const { return true; }

bool AcRxDynamicLinker::registerAppMDIAware(void*) const { return true; }

// ---- The system registry ----------------------------------------------------

namespace {

// The linker is declared before the dictionary that holds its address, so it is built first and
// destroyed last.
struct SystemRegistry {
    AcRxDynamicLinker linker;
    AcRxDictionary dictionary;
    SystemRegistry() { dictionary.atPut(ACRX_T("DynamicLinker"), &linker); }
};

SystemRegistry& systemRegistry() {
    // A function-local static exists as soon as anything asks for it, even from a static
    // initialiser that runs before loadedRegistry's.
    static SystemRegistry registry;
    return registry;
}

// Made when the library is loaded, as the host's registry is.
[[maybe_unused]] const SystemRegistry& loadedRegistry = systemRegistry();

}  // namespace

AcRxDictionary* acrxSysRegistry() { return &systemRegistry().dictionary; }

AcRxDynamicLinker* acdb18HostDynamicLinker() { return &systemRegistry().linker; }

// ---- AcString ---------------------------------------------------------------

struct AcString::Text {
    AcStdString chars;
};

AcString::AcString() = default;

AcString::~AcString() = default;

// Pointers obtained earlier from kwszPtr become invalid here. Null and empty text both drop the
// storage, and kwszPtr then answers its static empty string.
AcString& AcString::assign(const ACHAR* text) {
    if (text == nullptr || *text == 0) {
        text_.reset();
        return *this;
    }
    // The copy is made before the old text is released, so `text` may point into this string's own
    // characters, and a failed allocation leaves the old text in place.
    auto replacement = std::make_unique<Text>(Text{AcStdString(text)});
    text_ = std::move(replacement);
    return *this;
}

const ACHAR* AcString::kwszPtr() const {
    static constexpr ACHAR kEmpty[] = {0};
    return text_ ? text_->chars.c_str() : kEmpty;
}

// ---- acdbFail ---------------------------------------------------------------

namespace {

void writeToStandardError(const ACHAR* message, void*) {
    // The sink may be handed null, because acdbFail passes its message on unchecked; null prints
    // as an empty line.
    std::string line = hosttext::toUtf8(message ? message : ACRX_T(""));
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

struct FailSink {
    Acdb18FailSink function = writeToStandardError;
    void* context = nullptr;
};

FailSink& failSink() {
    static FailSink sink;
    return sink;
}

}  // namespace

void acdb18SetFailSink(Acdb18FailSink sink, void* context) {
    // A null sink also discards `context`, because the default members of FailSink replace both
    // fields. The function pointer is therefore never null when acdbFail calls it.
    failSink() = sink ? FailSink{sink, context} : FailSink{};
}

extern "C" void acdbFail(const ACHAR* message) {
    const FailSink& sink = failSink();
    sink.function(message, sink.context);
}
