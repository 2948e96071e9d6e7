/*
 * Checks that the creator finds the adapter's factories once the test adapter library is in the
 * process, and that it returns null and logs one line for each refused call. The tests depend on
 * their order: the first needs a process without the library, and the second loads it and leaves
 * it loaded.
 */
#include "IDeviceEventInterpreter.h"
#include "IJDFToJobConverter.h"
#include "IJobEventInterpreter.h"
#include "LogCapture.h"
#include "MachineObjectCreator.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace
{
const IMachine::ServerType OTHER_TYPE = static_cast<IMachine::ServerType>(4);

// Whether the test adapter library is in the process.
bool AdapterLoaded()
{
    // RTLD_NOLOAD turns dlopen into a query: it gives a handle only if the library is already in
    // the process and loads nothing itself.
    void* library = dlopen(TEST_ADAPTER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    // The successful query added a reference to the library; this gives it back.
    if (library)
        dlclose(library);
    return library != nullptr;
}
} // namespace

// Runs first: the adapter library is not loaded yet.
TEST(MachineObjectCreator, WithoutTheAdapterInTheProcessEveryObjectIsNull)
{
    // In a shuffled or repeated run the other test may have loaded the library already, and then
    // null results can't be expected.
    if (AdapterLoaded())
        GTEST_SKIP() << "the test adapter was loaded by an earlier test";
    CLogCapture log(0);
    CMachineObjectCreator creator;
    EXPECT_EQ(creator.CreateMachineObject(IMachine::ServerType_Marlo, L"server"), nullptr);
    EXPECT_EQ(creator.GetJDFToJobConverter(IMachine::ServerType_Marlo), nullptr);
    EXPECT_EQ(creator.GetJobEventInterpreter(IMachine::ServerType_Marlo), nullptr);
    EXPECT_EQ(creator.GetDeviceEventInterpreter(IMachine::ServerType_Marlo), nullptr);
    // Four calls, each logging once when its factory isn't found.
    EXPECT_EQ(log.Messages().size(), 4u);
    EXPECT_TRUE(log.Contains(L"the printer adapter is not loaded in this process, no machine object"));
}

TEST(MachineObjectCreator, ServerTypeFiveBindsTheAdapterFactoriesAndOtherTypesGiveNull)
{
    // The process's global scope, as when the connector links the adapter.
    ASSERT_NE(dlopen(TEST_ADAPTER_LIBRARY, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    CMachineObjectCreator creator;
    std::unique_ptr<IMachine> machine(creator.CreateMachineObject(IMachine::ServerType_Marlo, L"printhost"));
    ASSERT_NE(machine, nullptr);
    // The text proves two things: the test adapter's own factory ran, and the server name reached
    // it.
    EXPECT_EQ(machine->GetQueueEntryId(0), L"test adapter for printhost");
    EXPECT_NE(std::unique_ptr<IJDFToJobConverter>(creator.GetJDFToJobConverter(IMachine::ServerType_Marlo)), nullptr);
    EXPECT_NE(std::unique_ptr<IJobEventInterpreter>(creator.GetJobEventInterpreter(IMachine::ServerType_Marlo)),
              nullptr);
    EXPECT_NE(std::unique_ptr<IDeviceEventInterpreter>(creator.GetDeviceEventInterpreter(IMachine::ServerType_Marlo)),
              nullptr);

    // Starts after the successful calls, so the count below covers only the refused types.
    CLogCapture log(0);
    for (IMachine::ServerType type : {OTHER_TYPE, IMachine::ServerType_Unknown})
    {
        EXPECT_EQ(creator.CreateMachineObject(type, L"printhost"), nullptr);
        EXPECT_EQ(creator.GetJDFToJobConverter(type), nullptr);
        EXPECT_EQ(creator.GetJobEventInterpreter(type), nullptr);
        EXPECT_EQ(creator.GetDeviceEventInterpreter(type), nullptr);
    }
    // Two types times four calls make eight lines.
    EXPECT_EQ(log.Messages().size(), 8u);
    EXPECT_TRUE(log.Contains(L"no printer adapter for server type 4, no machine object"));
}
