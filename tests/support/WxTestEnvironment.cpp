// Linked into test programs made with project_gtest(... WX_INIT ...):
// initialises the wxWidgets base library once around all tests, as the
// thread classes need it.
#include <gtest/gtest.h>
#include <wx/init.h>

namespace
{
class CWxTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()) << "wxWidgets could not be initialised"; }
    void TearDown() override { wxUninitialize(); }
};

const ::testing::Environment* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new CWxTestEnvironment);
} // namespace
