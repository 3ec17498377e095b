#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
// The message manager must outlive every processor, editor and timer of the run.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
} // namespace

int main (int argc, char** argv)
{
    // Nothing a test does may touch the real user's folders: give the run a home of its own.
    char homeTemplate[] = "/tmp/zelkor-test-home-XXXXXX";
    const char* home = mkdtemp (homeTemplate);

    if (home == nullptr || setenv ("HOME", home, 1) != 0)
        return 2;

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const int result = RUN_ALL_TESTS();

    juce::File (home).deleteRecursively();
    return result;
}
