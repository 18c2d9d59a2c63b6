// The module's life cycle as the host drives it: messages, initialisation,
// registration and dispatch.
#include <gtest/gtest.h>

#include <climits>

#include "recording_host.h"

using testing_host::Event;
using testing_host::Module;
using testing_host::RecordingHost;

namespace {

// A handle that is never dereferenced by a sound module; reading it faults.
void* const kPoison = reinterpret_cast<void*>(std::intptr_t{0x10});
int appToken;
void* const kHandle = &appToken;

const std::intptr_t kHandleValue = reinterpret_cast<std::intptr_t>(kHandle);

class LifeCycle : public ::testing::Test {
protected:
    const Module& module = Module::instance();
    RecordingHost host;
};

// ---- messages that the module does not act on ------------------------------

class IgnoredMessage : public LifeCycle, public ::testing::WithParamInterface<int> {};

TEST_P(IgnoredMessage, AnswersZeroWithoutCallingTheHost) {
    for (void* argument : {kPoison, static_cast<void*>(nullptr)}) {
        EXPECT_EQ(module.send(GetParam(), argument), 0);
    }
    EXPECT_TRUE(host.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, IgnoredMessage,
                         ::testing::Values(INT_MIN, -5, -1, 0, 2, 4, 6, 7, 100, INT_MAX));

// ---- initialisation --------------------------------------------------------

struct LinkerAnswers {
    bool unlock;
    bool mdi;
};

class Initialisation : public LifeCycle, public ::testing::WithParamInterface<LinkerAnswers> {};

TEST_P(Initialisation, UnlocksThenRegistersMdiAwareWithTheHandle) {
    host.linker.unlockAnswer = GetParam().unlock;
    host.linker.mdiAnswer = GetParam().mdi;
    EXPECT_EQ(module.send(kInitAppMsg, kHandle), 0);
    const std::vector<Event> expected = {{"unlockApplication", "", kHandleValue},
                                         {"registerAppMDIAware", "", kHandleValue}};
    EXPECT_EQ(host.events, expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, Initialisation,
                         ::testing::Values(LinkerAnswers{true, true}, LinkerAnswers{false, false},
                                           LinkerAnswers{false, true}, LinkerAnswers{true, false}));

TEST_F(LifeCycle, SecondInitialisationRepeatsBothRequests) {
    int otherToken;
    EXPECT_EQ(module.send(kInitAppMsg, kHandle), 0);
    EXPECT_EQ(module.send(kInitAppMsg, &otherToken), 0);
    const auto other = reinterpret_cast<std::intptr_t>(&otherToken);
    const std::vector<Event> expected = {{"unlockApplication", "", kHandleValue},
                                         {"registerAppMDIAware", "", kHandleValue},
                                         {"unlockApplication", "", other},
                                         {"registerAppMDIAware", "", other}};
    EXPECT_EQ(host.events, expected);
}

// Objects that the registry might hold under "DynamicLinker" in place of the
// host's linker.
class AnonymousObject : public AcRxObject {
public:
    AcRxClass* isA() const override { return nullptr; }
};

class DerivedLinker : public testing_host::RecordingLinker {
public:
    static AcRxClass* desc() {
        static AcRxClass cls(ACRX_T("DerivedLinker"), AcRxDynamicLinker::desc());
        return &cls;
    }
    AcRxClass* isA() const override { return desc(); }
};

TEST_F(LifeCycle, InitialisationWithoutAUsableLinkerMakesNoRequest) {
    AcRxDictionary otherClass;
    AnonymousObject noClass;
    struct Case {
        const char* what;
        AcRxObject* object;
    } cases[] = {{"nothing", nullptr}, {"an object of another class", &otherClass},
                 {"an object that names no class", &noClass}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.events.clear();
        host.setRegistryLinker(c.object);
        EXPECT_EQ(module.send(kInitAppMsg, kHandle), 0);
        EXPECT_TRUE(host.events.empty());
    }
}

TEST_F(LifeCycle, InitialisationAcceptsAClassDerivedFromTheLinker) {
    DerivedLinker derived;
    host.setRegistryLinker(&derived);
    EXPECT_EQ(module.send(kInitAppMsg, kHandle), 0);
    const std::vector<Event> expected = {{"unlockApplication", "", kHandleValue},
                                         {"registerAppMDIAware", "", kHandleValue}};
    EXPECT_EQ(host.events, expected);
}

// ---- registration ----------------------------------------------------------

class Registration : public LifeCycle, public ::testing::WithParamInterface<int> {};

TEST_P(Registration, EveryDrawingLoadRegistersSubr9165AsCodeZero) {
    host.defunAnswer = GetParam();
    for (int drawing = 0; drawing < 3; ++drawing) {
        EXPECT_EQ(module.send(kLoadDwgMsg, kPoison), 0);
    }
    const Event defun{"acedDefun", "SUBR9165", 0};
    EXPECT_EQ(host.events, std::vector<Event>(3, defun));
}

// 0 ends the registration; any other answer lets it go on.
INSTANTIATE_TEST_SUITE_P(DefunAnswers, Registration,
                         ::testing::Values(0, 1, RTNORM, RTERROR, -1));

// ---- dispatch --------------------------------------------------------------

TEST_F(LifeCycle, CodeZeroRunsTheHandlerWithTheArguments) {
    host.funCode = 0;
    host.args = nullptr;  // a call without arguments
    EXPECT_EQ(module.send(kInvkSubrMsg, kPoison), 0);
    ASSERT_GE(host.events.size(), 3u);
    EXPECT_EQ(host.events[0].call, "acedGetFunCode");
    EXPECT_EQ(host.events[1].call, "acedGetArgs");
    EXPECT_EQ(host.events.back().call, "acedRetNil");
    EXPECT_TRUE(host.result.isNil());
    EXPECT_EQ(host.result.handedBack, 1);
}

class NonexistentCode : public LifeCycle, public ::testing::WithParamInterface<int> {};

TEST_P(NonexistentCode, IsReportedThroughAcdbFailAndRunsNothing) {
    host.funCode = GetParam();
    EXPECT_EQ(module.send(kInvkSubrMsg, kPoison), 0);
    const std::vector<Event> expected = {{"acedGetFunCode", "", 0},
                                         {"acdbFail", "Received nonexistent function code.", 0}};
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(host.result.handedBack, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, NonexistentCode,
                         ::testing::Values(1, 2, SHRT_MAX, INT_MAX, -1, INT_MIN));

TEST_F(LifeCycle, ApiVersionIsTheHostGeneration) {
    EXPECT_EQ(module.apiVersion(), 0x00120000u);
}

}  // namespace
