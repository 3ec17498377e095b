/*
 * Tests the patch model. A "PATHS" value tree holds one "FILTER" child per slot, each with its
 * "POINT" children, and the processor publishes an immutable snapshot of FilterDef entries from it
 * behind a shared pointer. setFilterType, setFilterOn and setFilterPath edit the tree and publish;
 * ensureFixedFilterSlots pads or cuts the tree to 20 children without publishing; a restored state
 * replaces the tree, is fixed to 20 children and is published. The tests tell whether a
 * publication happened by comparing snapshot pointers, and they reach the live tree through
 * livePaths.
 */
#include "PluginProcessor.h"
#include "support/LivePaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using zelkor::FilterDef;
using zelkor::PathPoint;

namespace
{
using Snapshot = std::shared_ptr<const std::vector<FilterDef>>;

// Exact float equality: points must come through the tree and the snapshot without any rounding.
void expectPoint (const PathPoint& got, const PathPoint& want)
{
    EXPECT_EQ (got.freq, want.freq);
    EXPECT_EQ (got.gain, want.gain);
    EXPECT_EQ (got.q, want.q);
}

// An ASSERT here returns from this helper only, so the loop below never indexes past the shorter
// list.
void expectSlot (const FilterDef& def, bool on, bool analog, int type, const std::vector<PathPoint>& points)
{
    EXPECT_EQ (def.on, on);
    EXPECT_EQ (def.analog, analog);
    EXPECT_EQ (def.type, type);
    ASSERT_EQ (def.points.size(), points.size());

    for (size_t i = 0; i < points.size(); ++i)
        expectPoint (def.points[i], points[i]);
}

// Names are collected in the tree's own property order, so tests can pin that order as well as the
// names.
std::vector<juce::String> propertyNames (const juce::ValueTree& tree)
{
    std::vector<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).toString());

    return names;
}

// Restores a state whose "PATHS" is the given tree, as a host would hand it back.
void restorePaths (KRZelkorAudioProcessor& p, const juce::ValueTree& paths)
{
    // The copied parameter state goes in first, so the restore leaves the parameters as they were
    // and only the paths change; copyXmlToBinary gives the framework's binary framing that
    // setStateInformation reads.
    juce::ValueTree root ("ZELKOR_STATE");
    root.appendChild (p.apvts.copyState(), nullptr);
    root.appendChild (paths, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*root.createXml(), block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Type id % 7 and frequency 100 + id make each filter tell-tale, and the extra "id" property shows
// which child survived: id 19 gives type 5 at 119 Hz.
juce::ValueTree filterWithId (int id)
{
    auto f = zelkor::makeFilterTree (id % 7, { 100.0f + (float) id, 0.0f, 1.0f });
    f.setProperty ("id", id, nullptr);
    return f;
}

// Every point has a distinct frequency, 20 + 10i; gain runs from -6 to 6 through i % 13 and Q
// rises by 0.01 per point, so i = 3 gives {50, -3, 0.53}.
std::vector<PathPoint> rampPath (int n)
{
    std::vector<PathPoint> points;

    for (int i = 0; i < n; ++i)
        points.push_back ({ 20.0f + 10.0f * (float) i, (float) (i % 13) - 6.0f, 0.5f + 0.01f * (float) i });

    return points;
}

// The point a slot falls back to when a value is missing, and the one every filler slot holds.
const PathPoint kDefault { 1000.0f, 0.0f, 0.707f };
} // namespace

TEST (PatchModel, NewProcessorPublishesTheDefaultPatch)
{
    KRZelkorAudioProcessor p;
    const auto snap = p.getSnapshot();
    ASSERT_NE (snap, nullptr);
    // The default patch always has 20 slots: three set-up slots, then 17 off fillers.
    ASSERT_EQ (snap->size(), 20u);

    expectSlot ((*snap)[0], true, true, 0, { { 250.0f, 3.0f, 1.0f }, { 2500.0f, -4.0f, 2.0f } });
    expectSlot ((*snap)[1], true, true, 1, { { 80.0f, 0.0f, 0.7f } });
    expectSlot ((*snap)[2], true, true, 2, { { 8000.0f, 0.0f, 0.7f } });

    for (size_t i = 3; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        expectSlot ((*snap)[i], false, true, 0, { kDefault });
    }

    // The tree matches the snapshot: 20 slots, two points in the first one, and only the three
    // filter properties.
    ASSERT_EQ (livePaths (p).getNumChildren(), 20);
    const auto first = livePaths (p).getChild (0);
    EXPECT_EQ (first.getNumChildren(), 2);
    EXPECT_EQ (propertyNames (first), (std::vector<juce::String> { "on", "analog", "type" }));

    // "Default" of the preset list rebuilds the same tree over an edited one.
    const auto fresh = livePaths (p).createCopy();
    // A type change and a 30-point path make the tree differ before the rebuild.
    p.setFilterType (0, 5);
    p.setFilterPath (7, rampPath (30));
    p.buildDefaultPatch();
    // The rebuilt tree must equal the fresh one as a whole, points included.
    EXPECT_TRUE (livePaths (p).isEquivalentTo (fresh));
    // A new pointer shows that the rebuild also published.
    EXPECT_NE (p.getSnapshot(), snap);
}

// Property order is the attribute order of saved state; floats are stored widened.
TEST (PatchModel, TreeBuildersSetPropertiesInOrder)
{
    // makeFilterTree gives an on, analog filter of the given type with a single point.
    const auto filter = zelkor::makeFilterTree (6, { 440.0f, -3.5f, 0.707f });
    EXPECT_TRUE (filter.hasType ("FILTER"));
    EXPECT_EQ (propertyNames (filter), (std::vector<juce::String> { "on", "analog", "type" }));
    EXPECT_TRUE (filter["on"].isBool() && (bool) filter["on"]);
    EXPECT_TRUE (filter["analog"].isBool() && (bool) filter["analog"]);
    EXPECT_TRUE (filter["type"].isInt());
    EXPECT_EQ ((int) filter["type"], 6);
    ASSERT_EQ (filter.getNumChildren(), 1);

    const auto point = filter.getChild (0);
    EXPECT_TRUE (point.hasType ("POINT"));
    EXPECT_EQ (propertyNames (point), (std::vector<juce::String> { "freq", "gain", "q" }));

    for (auto* name : { "freq", "gain", "q" })
        EXPECT_TRUE (point[name].isDouble()) << name;

    EXPECT_EQ ((double) point["freq"], 440.0);
    EXPECT_EQ ((double) point["gain"], -3.5);
    // 0.707f widened to double is 0.7070000171661377, so a comparison with the literal 0.707 would
    // fail.
    EXPECT_EQ ((double) point["q"], 0.7070000171661377);
    // makePointTree alone builds the same point that makeFilterTree adds.
    EXPECT_TRUE (point.isEquivalentTo (zelkor::makePointTree ({ 440.0f, -3.5f, 0.707f })));
}

TEST (PatchModel, EnsureFixedFilterSlotsFillsOrCuts)
{
    // Covers an empty tree, a short one, an exact fit and one of 25, whose last five children must
    // go.
    for (int initial : { 0, 3, 20, 25 })
    {
        SCOPED_TRACE (initial);
        KRZelkorAudioProcessor p;
        // Starts from an empty tree, so every child is one this test placed.
        livePaths (p).removeAllChildren (nullptr);

        for (int i = 0; i < initial; ++i)
            livePaths (p).appendChild (filterWithId (i), nullptr);

        const auto before = livePaths (p).createCopy();
        const auto snap = p.getSnapshot();
        p.ensureFixedFilterSlots();

        ASSERT_EQ (livePaths (p).getNumChildren(), 20);
        EXPECT_EQ (p.getSnapshot(), snap); // no publication

        for (int i = 0; i < 20; ++i)
        {
            const auto child = livePaths (p).getChild (i);

            if (i < initial)
            {
                // Kept children are the first ones, unchanged; with 25 children those are numbers
                // 0 to 19.
                EXPECT_TRUE (child.isEquivalentTo (before.getChild (i))) << "kept child " << i;
            }
            else
            {
                // A filler is a type 0 filter at the default point, switched off.
                auto filler = zelkor::makeFilterTree (0, kDefault);
                filler.setProperty ("on", false, nullptr);
                EXPECT_TRUE (child.isEquivalentTo (filler)) << "filler " << i;
                EXPECT_EQ (propertyNames (child), (std::vector<juce::String> { "on", "analog", "type" }));
            }
        }
    }
}

// The snapshot never holds more than 20 entries, even from a tree edited past 20 children.
TEST (PatchModel, PublishStopsAtTwentyFilters)
{
    KRZelkorAudioProcessor p;
    // A 21st child of type 5 goes past the fixed count.
    livePaths (p).appendChild (zelkor::makeFilterTree (5, { 440.0f, 0.0f, 1.0f }), nullptr);
    livePaths (p).getChild (19).setProperty ("type", 6, nullptr);
    p.publishSnapshot();

    ASSERT_EQ (p.getSnapshot()->size(), 20u);
    // The last entry has child 19's type 6, not the 21st child's type 5, so publishing stopped at
    // child 20.
    EXPECT_EQ (p.getSnapshot()->back().type, 6);
}

// A restored "PATHS" replaces the tree whole and is fixed to 20 children.
TEST (PatchModel, RestoredPathsAreFixedAndPublished)
{
    // make builds the PATHS tree to restore; check receives the live tree after the restore and
    // the published snapshot.
    struct Case
    {
        const char* name;
        std::function<juce::ValueTree()> make;
        std::function<void (const juce::ValueTree&, const std::vector<FilterDef>&)> check;
    };

    const Case cases[] = {
        { "30 filters are cut to the first 20",
          []
          {
              juce::ValueTree paths ("PATHS");

              for (int i = 0; i < 30; ++i)
                  paths.appendChild (filterWithId (i), nullptr);

              return paths;
          },
          [] (const juce::ValueTree& tree, const std::vector<FilterDef>& snap)
          {
              ASSERT_EQ (snap.size(), 20u);
              // The surviving 20th child is id 19, so the first twenty are kept, in order.
              EXPECT_EQ ((int) tree.getChild (19)["id"], 19);
              // Child 19 gives type 19 % 7 = 5 at 100 + 19 = 119 Hz.
              expectSlot (snap[19], true, true, 19 % 7, { { 119.0f, 0.0f, 1.0f } });
          } },
        { "other children count towards 20 but are skipped",
          []
          {
              juce::ValueTree paths ("PATHS");

              for (int i = 0; i < 24; ++i)
                  paths.appendChild (i % 3 == 1 ? juce::ValueTree ("JUNK") : filterWithId (i), nullptr);

              return paths;
          },
          [] (const juce::ValueTree& tree, const std::vector<FilterDef>& snap)
          {
              EXPECT_TRUE (tree.getChild (19).hasType ("JUNK"));
              ASSERT_EQ (snap.size(), 13u); // 20 children, 7 of them junk
              // Child 1 is junk, so entry 1 comes from child 2: type 2 at 102 Hz.
              expectSlot (snap[1], true, true, 2, { { 102.0f, 0.0f, 1.0f } }); // entry 1 is child 2
              // The last entry comes from child 18, the last filter before the cut: type 18 % 7 =
              // 4 at 118 Hz.
              expectSlot (snap[12], true, true, 18 % 7, { { 118.0f, 0.0f, 1.0f } });
          } },
        { "a bare filter is an on, analog bell at the default point",
          []
          {
              juce::ValueTree paths ("PATHS");
              paths.appendChild (juce::ValueTree ("FILTER"), nullptr);
              return paths;
          },
          [] (const juce::ValueTree& tree, const std::vector<FilterDef>& snap)
          {
              ASSERT_EQ (snap.size(), 20u);
              // Defaults are applied only to the snapshot; the restored tree child keeps no
              // properties.
              EXPECT_EQ (tree.getChild (0).getNumProperties(), 0);
              expectSlot (snap[0], true, true, 0, { kDefault });
              expectSlot (snap[1], false, true, 0, { kDefault }); // filler
          } },
        { "text values convert; other children of a filter and missing values are skipped or defaulted",
          []
          {
              juce::ValueTree paths ("PATHS");
              juce::ValueTree f ("FILTER");
              // Text "0" reads as false and "5" as the integer 5, just as numbers would.
              f.setProperty ("on", "0", nullptr);
              f.setProperty ("analog", "false", nullptr);
              f.setProperty ("type", "5", nullptr);
              f.appendChild (juce::ValueTree ("NOTE"), nullptr);
              // This point has only a frequency, so gain and Q take the default point's 0 dB and
              // 0.707.
              f.appendChild (juce::ValueTree ("POINT").setProperty ("freq", "440.5", nullptr), nullptr);
              // This point has no frequency, so it gets 1000 Hz; the integer Q 3 reads as 3.0.
              f.appendChild (juce::ValueTree ("POINT").setProperty ("q", 3, nullptr).setProperty ("gain", -2.25, nullptr), nullptr);
              paths.appendChild (f, nullptr);
              return paths;
          },
          [] (const juce::ValueTree&, const std::vector<FilterDef>& snap)
          {
              expectSlot (snap[0], false, false, 5, { { 440.5f, 0.0f, 0.707f }, { 1000.0f, -2.25f, 3.0f } });
          } },
        // "nan" and "inf" parse as such; the filter would turn them into non-finite audio for good.
        { "non-finite point values read as missing",
          []
          {
              juce::ValueTree paths ("PATHS");
              auto f = zelkor::makeFilterTree (0, kDefault);
              f.removeAllChildren (nullptr);
              f.appendChild (juce::ValueTree ("POINT").setProperty ("freq", "nan", nullptr)
                                                      .setProperty ("gain", "inf", nullptr)
                                                      .setProperty ("q", "-inf", nullptr), nullptr);
              // 1e300 is finite as a double but past the float range, so it also reads as missing
              // and becomes 1000 Hz; "-nan" gives gain 0, and Q 2.0 is kept.
              f.appendChild (juce::ValueTree ("POINT").setProperty ("freq", 1e300, nullptr)
                                                      .setProperty ("gain", "-nan", nullptr)
                                                      .setProperty ("q", 2.0, nullptr), nullptr);
              paths.appendChild (f, nullptr);
              return paths;
          },
          [] (const juce::ValueTree&, const std::vector<FilterDef>& snap)
          {
              expectSlot (snap[0], true, true, 0, { kDefault, { 1000.0f, 0.0f, 2.0f } });
          } },
        { "a long path is published whole",
          []
          {
              juce::ValueTree paths ("PATHS");
              auto f = zelkor::makeFilterTree (3, kDefault);
              f.removeAllChildren (nullptr);

              // 200 points, more than setFilterPath accepts, to show that a restore does not cut a
              // path.
              for (const auto& pt : rampPath (200))
                  f.appendChild (zelkor::makePointTree (pt), nullptr);

              paths.appendChild (f, nullptr);
              return paths;
          },
          [] (const juce::ValueTree&, const std::vector<FilterDef>& snap)
          {
              expectSlot (snap[0], true, true, 3, rampPath (200));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KRZelkorAudioProcessor p;
        // Kept so the check below can show that the restore published a new snapshot.
        const auto old = p.getSnapshot();
        restorePaths (p, c.make());

        // Whatever count was restored, the live tree ends with 20 children.
        EXPECT_EQ (livePaths (p).getNumChildren(), 20);
        const auto snap = p.getSnapshot();
        ASSERT_NE (snap, old);
        c.check (livePaths (p), *snap);
    }
}

TEST (PatchModel, SetFilterPathReplacesUpTo96Points)
{
    KRZelkorAudioProcessor p;
    // Type, on and analog are set first to show that setFilterPath leaves them as they are.
    p.setFilterType (5, 4);
    p.setFilterOn (5, true);
    livePaths (p).getChild (5).setProperty ("analog", false, nullptr);
    const auto long150 = rampPath (150);

    const auto before = p.getSnapshot();
    p.setFilterPath (5, long150);
    const auto after = p.getSnapshot();
    ASSERT_NE (after, before);

    // Of the 150 points only the first 96 are kept, in order.
    const std::vector<PathPoint> first96 (long150.begin(), long150.begin() + 96);
    expectSlot ((*after)[5], true, false, 4, first96);
    EXPECT_EQ (livePaths (p).getChild (5).getNumChildren(), 96);

    // The tree's points are written as makePointTree would build them, so a later save stores them
    // the same way.
    for (int i = 0; i < 96; ++i)
        EXPECT_TRUE (livePaths (p).getChild (5).getChild (i).isEquivalentTo (zelkor::makePointTree (long150[(size_t) i])));

    // A path of 200 restored from a state stays whole until it is replaced.
    juce::ValueTree paths ("PATHS");
    auto f = zelkor::makeFilterTree (0, kDefault);
    f.removeAllChildren (nullptr);

    for (const auto& pt : rampPath (200))
        f.appendChild (zelkor::makePointTree (pt), nullptr);

    paths.appendChild (f, nullptr);
    restorePaths (p, paths);
    ASSERT_EQ ((*p.getSnapshot())[0].points.size(), 200u);
    // Replacing a path applies the 96 cap even when the restored one was longer.
    p.setFilterPath (0, rampPath (200));
    EXPECT_EQ ((*p.getSnapshot())[0].points.size(), 96u);
    EXPECT_EQ (livePaths (p).getChild (0).getNumChildren(), 96);
}

// Bad slots and an empty path change nothing and publish nothing.
TEST (PatchModel, InvalidEditsAreIgnored)
{
    KRZelkorAudioProcessor p;

    // Valid slots are 0 to 19, so 20 and -1 fall just outside on each side.
    const std::function<void()> edits[] = {
        [&] { p.setFilterPath (5, {}); },
        [&] { p.setFilterPath (20, rampPath (3)); },
        [&] { p.setFilterPath (-1, rampPath (3)); },
        [&] { p.setFilterType (20, 2); },
        [&] { p.setFilterType (-1, 2); },
        [&] { p.setFilterOn (20, false); },
        [&] { p.setFilterOn (-1, false); },
    };

    for (size_t i = 0; i < std::size (edits); ++i)
    {
        // Copied on each pass, so every edit is compared with the state just before it.
        const auto tree = livePaths (p).createCopy();
        const auto snap = p.getSnapshot();
        edits[i]();
        EXPECT_TRUE (livePaths (p).isEquivalentTo (tree)) << "edit " << i;
        EXPECT_EQ (p.getSnapshot(), snap) << "edit " << i;
    }
}

TEST (PatchModel, TypeAndOnEditsAlwaysPublish)
{
    KRZelkorAudioProcessor p;

    auto snap = p.getSnapshot();
    // Type 9 is stored as an integer and published.
    p.setFilterType (3, 9);
    EXPECT_TRUE (livePaths (p).getChild (3)["type"].isInt());
    EXPECT_EQ ((int) livePaths (p).getChild (3)["type"], 9);
    EXPECT_NE (p.getSnapshot(), snap);
    EXPECT_EQ ((*p.getSnapshot())[3].type, 9);

    snap = p.getSnapshot();
    // Setting the same type again still publishes a new snapshot; there is no check for an
    // unchanged value.
    p.setFilterType (3, 9);
    EXPECT_NE (p.getSnapshot(), snap);

    // The repeated values cover writing the same state twice in each direction.
    for (bool on : { false, false, true, true })
    {
        snap = p.getSnapshot();
        p.setFilterOn (0, on);
        EXPECT_NE (p.getSnapshot(), snap);
        EXPECT_TRUE (livePaths (p).getChild (0)["on"].isBool());
        EXPECT_EQ ((*p.getSnapshot())[0].on, on);
    }

    // The rest of the slot stays as it was.
    expectSlot ((*p.getSnapshot())[3], false, true, 9, { kDefault });
    // Slot 0 has ended up on again, and its points are untouched by the toggling.
    expectSlot ((*p.getSnapshot())[0], true, true, 0, { { 250.0f, 3.0f, 1.0f }, { 2500.0f, -4.0f, 2.0f } });
}

TEST (PatchModel, LivePointOfReadsTheSnapshotAtTheLiveMorph)
{
    KRZelkorAudioProcessor p;

    // Includes morph values outside 0 to 1, which the slot checks below must not care about.
    for (float morph : { 0.0f, 0.3f, 1.0f, -2.0f, 5.0f })
    {
        SCOPED_TRACE (morph);
        p.liveMorph.store (morph);

        // Slots out of range give the default point rather than failing.
        expectPoint (p.livePointOf (-1), kDefault);
        expectPoint (p.livePointOf (20), kDefault);
        expectPoint (p.livePointOf (1), { 80.0f, 0.0f, 0.7f });  // one point: the morph plays no part
        expectPoint (p.livePointOf (7), kDefault);               // an off slot has its point all the same
        // For a path of several points the result must equal MorphEngine::pointAt at the same raw
        // morph value, including -2 and 5.
        expectPoint (p.livePointOf (0), zelkor::MorphEngine::pointAt ((*p.getSnapshot())[0].points, morph));
    }

    // Entries beyond a short snapshot have the default point.
    juce::ValueTree paths ("PATHS");
    // One junk child and one filter: fixed to 20 children, that is 19 filters.
    paths.appendChild (juce::ValueTree ("JUNK"), nullptr);
    paths.appendChild (zelkor::makeFilterTree (2, { 5000.0f, 6.0f, 2.0f }), nullptr);
    restorePaths (p, paths);
    ASSERT_EQ (p.getSnapshot()->size(), 19u);
    // Entry 0 comes from the filter, the only non-junk child.
    expectPoint (p.livePointOf (0), { 5000.0f, 6.0f, 2.0f });
    // Entry 18 is a filler and 19 lies past the snapshot's end; both give the default point.
    expectPoint (p.livePointOf (18), kDefault);
    expectPoint (p.livePointOf (19), kDefault);
}
