// Which source drives each destination: the per-destination assignment parameters, the matrix
// rebuilt from them every block, and the weight matrix and general slots of the other modes.
#include <gtest/gtest.h>

#include "framework/zod_synth/AssignationManager.h"
#include "framework/zod_synth/ModulationManager.h"
#include "tests/support/TestProduct.h"

#include <atomic>

using namespace test_product;
using zod::synth::MappingMatrixAssignationManager;

namespace
{
juce::String id (const char* stem, int destination) { return juce::String (stem) + juce::String (destination); }

struct AssignmentFixture
{
    AssignmentFixture()
    {
        assignments = dynamic_cast<MappingMatrixAssignationManager*> (processor.modulationManager.getAssignationManager());
        matrix = processor.modulationManager.getMatrix();
    }

    void forceUpdate()
    {
        for (auto* binding : assignments->assignationParameters)
            binding->forceUpdate();
    }

    int numDestinations() const { return (int) matrix->amounts.size(); }

    void expectRow (int destination, int source)
    {
        for (int m = 0; m < (int) matrix->amounts[(size_t) destination].size(); ++m)
            EXPECT_EQ (matrix->amounts[(size_t) destination][(size_t) m], m == source ? 1.0f : 0.0f)
                << "destination " << destination << " source " << m;
    }

    TestProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.parameters;
    MappingMatrixAssignationManager* assignments = nullptr;
    zod::synth::ModulationMatrix* matrix = nullptr;
};
} // namespace

TEST (AssignmentState, TablesAreSizedFromTheConfiguration)
{
    AssignmentFixture f;
    ASSERT_NE (f.assignments, nullptr);
    ASSERT_EQ (f.numDestinations(), 12);
    EXPECT_EQ (f.assignments->assignationParameters.size(), 12);
    ASSERT_EQ (f.assignments->modulatorAssignations.size(), 3u);
    EXPECT_EQ (f.assignments->modulatorAssignations[0].size(), 12u);

    for (int d = 0; d < 12; ++d)
    {
        ASSERT_EQ (f.matrix->amounts[(size_t) d].size(), 3u);
        for (bool flag : f.matrix->bipolar[(size_t) d])
            EXPECT_TRUE (flag);
    }
}

TEST (AssignmentState, EveryDestinationOnNoneModulatesNothing)
{
    AssignmentFixture f;
    f.forceUpdate();
    f.assignments->updateMatrix (f.matrix);

    for (int d = 0; d < f.numDestinations(); ++d)
    {
        EXPECT_EQ (f.assignments->getAssignation (d), -1);
        f.expectRow (d, -1);
    }
}

TEST (AssignmentState, AChoiceSelectsOneSourceAndNoneReleasesIt)
{
    AssignmentFixture f;
    f.forceUpdate();

    setValue (f.tree, "assignationAssign3", 3.0f);
    EXPECT_EQ (f.assignments->getAssignation (3), 2);
    f.assignments->updateMatrix (f.matrix);
    f.expectRow (3, 2);
    EXPECT_FALSE (f.matrix->bipolar[3][2]);
    EXPECT_TRUE (f.matrix->bipolar[3][1]);
    EXPECT_EQ (f.assignments->modulatorAssignations[2][3], 1);

    setValue (f.tree, "assignationAssign3", 0.0f);
    EXPECT_EQ (f.assignments->getAssignation (3), -1);
    f.assignments->updateMatrix (f.matrix);
    f.expectRow (3, -1);
    // Marks stay once set.
    EXPECT_FALSE (f.matrix->bipolar[3][2]);
    EXPECT_EQ (f.assignments->modulatorAssignations[2][3], 1);
}

TEST (AssignmentState, StoredValuesAreUnseenUntilForcedOrNotified)
{
    AssignmentFixture f;
    auto setQuietly = [&] (const juce::String& parameterId, float value)
    {
        auto* p = f.tree.getParameter (parameterId);
        p->setValue (p->convertTo0to1 (value));
    };
    setQuietly ("assignationAssign5", 2.0f);
    setQuietly ("assignationMin5", 0.8f);
    setQuietly ("assignationMax5", 0.2f);

    EXPECT_EQ (f.assignments->getAssignation (5), -1);
    EXPECT_EQ (f.assignments->getMin (5), 0.0f);
    EXPECT_EQ (f.assignments->getMax (5), 0.0f);

    f.forceUpdate();
    EXPECT_EQ (f.assignments->getAssignation (5), 1);
    // Returned as they are: a minimum above the maximum inverts the modulation.
    EXPECT_FLOAT_EQ (f.assignments->getMin (5), 0.8f);
    EXPECT_FLOAT_EQ (f.assignments->getMax (5), 0.2f);
    EXPECT_EQ (f.assignments->getMin (4), 0.0f);
    EXPECT_EQ (f.assignments->getMax (4), 1.0f);
}

// The modulation manager rebuilds the matrix only when an assignment changed: a change after many
// unchanged blocks, notified or forced in with a restored state, still reaches the next block.
TEST (AssignmentState, AChangeAfterSteadyBlocksReachesTheNextBlock)
{
    AssignmentFixture f;
    auto& manager = f.processor.modulationManager;
    manager.prepare ({ 48000.0, 64, 2 });
    f.forceUpdate();
    auto steadyBlocks = [&manager]
    {
        for (int b = 0; b < 4; ++b)
            manager.generateModulations (64);
    };
    auto setQuietly = [&] (const juce::String& parameterId, float value)
    {
        auto* p = f.tree.getParameter (parameterId);
        p->setValue (p->convertTo0to1 (value));
    };

    steadyBlocks();
    f.expectRow (3, -1);
    EXPECT_FALSE (manager.isModulated (3));

    setValue (f.tree, "assignationAssign3", 2.0f);
    manager.generateModulations (64);
    f.expectRow (3, 1);
    EXPECT_TRUE (manager.isModulated (3));

    steadyBlocks();
    f.expectRow (3, 1);

    // A restore sets the parameters without notifications, then forces every binding's mirrors.
    setQuietly ("assignationAssign3", 0.0f);
    setQuietly ("assignationAssign8", 3.0f);
    manager.generateModulations (64);
    f.expectRow (3, 1);
    f.forceUpdate();
    manager.generateModulations (64);
    f.expectRow (3, -1);
    f.expectRow (8, 2);

    // Held, the matrix keeps the assignments of before the hold; released, it follows the change made meanwhile.
    manager.setAssignationsHeld (true);
    setValue (f.tree, "assignationAssign8", 1.0f);
    manager.generateModulations (64);
    f.expectRow (8, 2);
    manager.setAssignationsHeld (false);
    manager.generateModulations (64);
    f.expectRow (8, 0);

    // A prepare starts from the parameters again.
    manager.prepare ({ 48000.0, 64, 2 });
    manager.generateModulations (64);
    f.expectRow (8, 0);
}

// A load can begin while a block runs: the bindings then answer the audio thread with the values they
// kept before it, though the parameters and the change count already have the new ones. The block keeps
// the old assignments, the fade holds them, and once released the new ones are taken.
TEST (AssignmentState, AssignmentsKeptAsALoadBeganAreTakenAfreshWhenTheHoldEnds)
{
    AssignmentFixture f;
    auto& manager = f.processor.modulationManager;
    manager.prepare ({ 48000.0, 64, 2 });
    setValue (f.tree, "assignationAssign8", 3.0f);
    f.forceUpdate();
    std::atomic<bool> loadStarted { false };
    auto bindings = [&] (auto&& action)
    {
        for (auto* binding : f.assignments->assignationParameters)
            action (*binding);
    };
    bindings ([&] (auto& b) { b.answerWithKeptValues (false); b.keepValues(); b.answerKeptWhileRaised (&loadStarted); });
    manager.generateModulations (64);
    f.expectRow (8, 2);

    // The load: its flag, then the new values, all before the block's modulations are made.
    loadStarted = true;
    auto* choice = f.tree.getParameter ("assignationAssign8");
    choice->setValue (choice->convertTo0to1 (1.0f));
    f.forceUpdate();
    manager.generateModulations (64);
    f.expectRow (8, 2);

    // The fade.
    loadStarted = false;
    manager.setAssignationsHeld (true);
    bindings ([] (auto& b) { b.answerWithKeptValues (true); });
    manager.generateModulations (64);
    f.expectRow (8, 2);

    // Its bottom: the new state.
    bindings ([] (auto& b) { b.answerWithKeptValues (false); b.keepValues(); });
    manager.setAssignationsHeld (false);
    manager.generateModulations (64);
    f.expectRow (8, 0);
    EXPECT_TRUE (manager.isModulated (8));
}

TEST (AssignmentState, ChoicesArrivingWithARestoredStateMarkTheTable)
{
    juce::MemoryBlock saved;
    {
        TestProcessor source;
        setValue (source.parameters, "assignationAssign7", 1.0f);
        source.getStateInformation (saved);
    }

    TestProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    auto* assignments = dynamic_cast<MappingMatrixAssignationManager*> (restored.modulationManager.getAssignationManager());
    EXPECT_EQ (assignments->modulatorAssignations[0][7], 1);
}

TEST (AssignmentState, DestinationsOutsideTheListAreRefused)
{
    AssignmentFixture f;
    f.forceUpdate();
    for (int d : { -1, 12, 1000 })
    {
        EXPECT_EQ (f.assignments->getAssignation (d), -1) << d;
        EXPECT_EQ (f.assignments->getMin (d), 0.0f) << d;
        EXPECT_EQ (f.assignments->getMax (d), 0.0f) << d;
    }
    EXPECT_TRUE (f.assignments->getModulatorAssignations (3).empty());
    f.assignments->updateMatrix (nullptr);
}

TEST (ModulationMatrix, RegeneratingKeepsTheOverlapAndResetsEveryFlag)
{
    AssignmentFixture f;
    zod::synth::ModulationMatrix matrix (*f.processor.getConfigurationDescriptor().modulationsConfiguration);
    matrix.amounts[1][2] = 0.5f;
    matrix.amounts[11][0] = 0.25f;
    matrix.bipolar[1][2] = false;

    matrix.generateMatrix (4, 5);
    ASSERT_EQ (matrix.amounts.size(), 4u);
    ASSERT_EQ (matrix.amounts[1].size(), 5u);
    EXPECT_EQ (matrix.amounts[1][2], 0.5f);
    EXPECT_EQ (matrix.amounts[3][4], 0.0f);
    for (const auto& row : matrix.bipolar)
    {
        ASSERT_EQ (row.size(), 5u);
        for (bool flag : row)
            EXPECT_TRUE (flag);
    }

    matrix.reset();
    EXPECT_EQ (matrix.amounts[1][2], 0.0f);
}

TEST (ModulationMatrix, WeightParametersDriveTheMatrixInWeightMode)
{
    TestProcessor processor (makeConfiguration (3, 0));
    auto& manager = processor.modulationManager;
    EXPECT_EQ (manager.getAssignationManager(), nullptr);

    auto* matrix = dynamic_cast<zod::synth::ModulationMatrixWithParameters*> (manager.getMatrix());
    ASSERT_NE (matrix, nullptr);

    // Weight k belongs to source k / 12 and destination k mod 12.
    setValue (processor.parameters, "modWeight" + juce::String (1 * 12 + 4) + "0", 0.5f);
    setValue (processor.parameters, "modWeight" + juce::String (2 * 12 + 0) + "0", -0.25f);
    matrix->update();
    EXPECT_FLOAT_EQ (matrix->amounts[4][1], 0.5f);
    EXPECT_FLOAT_EQ (matrix->amounts[0][2], -0.25f);
    EXPECT_EQ (matrix->amounts[4][0], 0.0f);
    EXPECT_TRUE (matrix->bipolar[4][1]);

    matrix->reset();
    matrix->update();
    for (const auto& row : matrix->amounts)
        for (auto amount : row)
            EXPECT_FLOAT_EQ (amount, -1.0f);
}

TEST (GeneralAssignation, SlotsWriteAmountAndFlagOfTheirDestination)
{
    TestProcessor processor (makeConfiguration (3, 2));
    auto* assignments = dynamic_cast<zod::synth::AssignationManager*> (processor.modulationManager.getAssignationManager());
    ASSERT_NE (assignments, nullptr);
    ASSERT_EQ (assignments->assignationParameters.size(), 6);
    EXPECT_EQ (assignments->getAssignation (3), 0);
    EXPECT_EQ (assignments->getMin (3), 0.0f);
    EXPECT_EQ (assignments->getMax (3), 0.0f);

    // Slots start free (-1): nothing is written.
    auto* matrix = processor.modulationManager.getMatrix();
    assignments->updateMatrix (matrix);
    for (const auto& row : matrix->amounts)
        for (auto amount : row)
            EXPECT_EQ (amount, 0.0f);

    // Source 1's two slots (bindings 2 and 3) both name destination 5: the later slot wins.
    setValue (processor.parameters, "assignationAmount2", 0.3f);
    setValue (processor.parameters, "assignationAmount3", -0.6f);
    setValue (processor.parameters, "assignationBipolar3", 0.0f);
    assignments->modulatorAssignations[1] = { 5, 5 };
    assignments->modulatorAssignations[2] = { 40, -1 }; // outside the matrix: skipped

    assignments->updateMatrix (matrix);
    EXPECT_FLOAT_EQ (matrix->amounts[5][1], -0.6f);
    EXPECT_FALSE (matrix->bipolar[5][1]);
    EXPECT_EQ (matrix->amounts[5][0], 0.0f);
}
