// The stand-in's acdb18: run-time classes, the registry, AcString.
#include <gtest/gtest.h>

#include "acdb18.h"
#include "acdb18_standin.h"

namespace {

// The lookup must hand back the very object that acdb18HostDynamicLinker() gives, compared by
// pointer, while an unknown key answers null instead of creating an entry.
TEST(SystemRegistry, HoldsTheHostLinkerFromTheStart) {
    AcRxObject* linker = acrxSysRegistry()->at(ACRX_T("DynamicLinker"));
    ASSERT_NE(linker, nullptr);
    EXPECT_EQ(linker, acdb18HostDynamicLinker());
    EXPECT_TRUE(linker->isA()->isDerivedFrom(AcRxDynamicLinker::desc()));
    EXPECT_EQ(acrxSysRegistry()->at(ACRX_T("NoSuchKey")), nullptr);
}

TEST(SystemRegistry, PutAndRemoveAnswerWhatWasThere) {
    AcRxDictionary dictionary;
    AcRxObject first, second;
    EXPECT_EQ(dictionary.atPut(ACRX_T("k"), &first), nullptr);
    // A second put under the same key replaces the entry and answers the displaced pointer, here
    // &first; the null from the first put means that the key was free.
    EXPECT_EQ(dictionary.atPut(ACRX_T("k"), &second), &first);
    EXPECT_EQ(dictionary.at(ACRX_T("k")), &second);
    EXPECT_EQ(dictionary.remove(ACRX_T("k")), &second);
    EXPECT_EQ(dictionary.at(ACRX_T("k")), nullptr);
}

TEST(RunTimeClass, DerivationFollowsTheParentChain) {
    const AcRxClass* object = AcRxObject::desc();
    const AcRxClass* linker = AcRxDynamicLinker::desc();
    const AcRxClass* dictionary = AcRxDictionary::desc();
    // A class counts as derived from itself, the relation does not run from parent to child, and a
    // null class answers false.
    EXPECT_TRUE(linker->isDerivedFrom(linker));
    EXPECT_TRUE(linker->isDerivedFrom(object));
    EXPECT_FALSE(object->isDerivedFrom(linker));
    EXPECT_FALSE(dictionary->isDerivedFrom(linker));
    EXPECT_FALSE(linker->isDerivedFrom(nullptr));
}

TEST(AcString, KwszPtrIsNeverNull) {
    AcString s;
    ASSERT_NE(s.kwszPtr(), nullptr);
    EXPECT_EQ(s.kwszPtr()[0], 0);
    s.assign(ACRX_T("abc"));
    EXPECT_EQ(AcStdString(s.kwszPtr()), ACRX_T("abc"));
    // Assigning null empties the string, so the earlier "abc" must be gone and the pointer must
    // still lead to a terminator.
    s.assign(nullptr);
    ASSERT_NE(s.kwszPtr(), nullptr);
    EXPECT_EQ(s.kwszPtr()[0], 0);
}

TEST(AcdbFail, GoesToTheSink) {
    AcStdString seen;
    // The lambda captures nothing, so it reaches `seen` through the context pointer.
    acdb18SetFailSink(
        [](const ACHAR* message, void* context) {
            *static_cast<AcStdString*>(context) = message;
        },
        &seen);
    acdbFail(ACRX_T("boom"));
    // `seen` dies with this test; a sink left in place would write through a dangling pointer at
    // the next failure.
    acdb18SetFailSink(nullptr, nullptr);
    EXPECT_EQ(seen, ACRX_T("boom"));
}

}  // namespace
