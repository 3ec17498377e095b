#include "PluginProcessor.h"
#include "StateReader.h"

#include "PluginEditor.h"

namespace zelkor
{
juce::ValueTree makePointTree (PathPoint point)
{
    juce::ValueTree tree ("POINT");
    tree.setProperty ("freq", (double) point.freq, nullptr);
    tree.setProperty ("gain", (double) point.gain, nullptr);
    tree.setProperty ("q", (double) point.q, nullptr);
    return tree;
}

juce::ValueTree makeFilterTree (int type, PathPoint point)
{
    juce::ValueTree tree ("FILTER");
    tree.setProperty ("on", true, nullptr);
    tree.setProperty ("analog", true, nullptr);
    tree.setProperty ("type", type, nullptr);
    tree.appendChild (makePointTree (point), nullptr);
    return tree;
}

void fitToSlots (juce::ValueTree& paths)
{
    while (paths.getNumChildren() < kNumSlots)
    {
        auto filler = makeFilterTree (Bell, kDefaultPoint);
        filler.setProperty ("on", false, nullptr);
        paths.appendChild (filler, nullptr);
    }

    while (paths.getNumChildren() > kNumSlots)
        paths.removeChild (paths.getNumChildren() - 1, nullptr);
}
} // namespace zelkor

namespace
{
// The framework's smoother in this version compares targets exactly; a target that
// differs only by rounding must not restart a running ramp.
bool nearlyEqual (float a, float b) noexcept
{
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

void setTarget (juce::SmoothedValue<float>& smoother, float target) noexcept
{
    if (! nearlyEqual (target, smoother.getTargetValue()))
        smoother.setTargetValue (target);
}

// Ramps the gain over the part; a ramp whose ends are nearly equal becomes one plain gain.
void applyGainStage (juce::AudioBuffer<float>& buffer, int start, int n, int numOutputs,
                     juce::SmoothedValue<float>& smoother, float target) noexcept
{
    setTarget (smoother, target);
    const float from = smoother.getCurrentValue();
    smoother.skip (n);
    const float to = smoother.getCurrentValue();

    const int channels = std::min (numOutputs, buffer.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        if (nearlyEqual (from, to))
            buffer.applyGain (c, start, n, from);
        else
            buffer.applyGainRamp (c, start, n, from, to);
    }
}

// A patch that drives the cascade past the float range leaves NaN in the states,
// which would stay there after the patch is gone; such a filter starts afresh.
bool statesFinite (const double (&a)[2], const double (&b)[2]) noexcept
{
    return std::isfinite (a[0] + a[1] + b[0] + b[1]);
}

// A state past the float range drives its filter's output to infinity.
bool statesWithinFloatRange (const double (&a)[2], const double (&b)[2]) noexcept
{
    constexpr double limit = std::numeric_limits<float>::max();
    return std::abs (a[0]) <= limit && std::abs (a[1]) <= limit && std::abs (b[0]) <= limit && std::abs (b[1]) <= limit;
}

bool allFinite (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        if (! zelkor::dsp::allFinite (buffer.getReadPointer (c, start), numSamples))
            return false;

    return true;
}
} // namespace

KRZelkorAudioProcessor::Transport KRZelkorAudioProcessor::readTransport (juce::AudioPlayHead* head)
{
    Transport t;

    if (head != nullptr)
    {
        if (const auto pos = head->getPosition())
        {
            t.bpm = pos->getBpm().orFallback (120.0);
            t.ppq = pos->getPpqPosition().orFallback (-1.0);
            t.playing = pos->getIsPlaying();

            // A tempo that is not a number would poison the running phase for good.
            if (! std::isfinite (t.bpm))
                t.bpm = 120.0;

            // An infinite song position counts as none, as one that is not a number does.
            if (! std::isfinite (t.ppq))
                t.ppq = -1.0;
        }
    }

    return t;
}

KRZelkorAudioProcessor::KRZelkorAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", zelkor::createParameterLayout())
{
    using namespace zelkor;
    bypassParam = apvts.getRawParameterValue (ParamIDs::bypass);
    inGainParam = apvts.getRawParameterValue (ParamIDs::inGain);
    outGainParam = apvts.getRawParameterValue (ParamIDs::outGain);
    mixParam = apvts.getRawParameterValue (ParamIDs::mix);
    morphParam = apvts.getRawParameterValue (ParamIDs::morph);

    buildDefaultPatch();
}

KRZelkorAudioProcessor::~KRZelkorAudioProcessor() = default;

const juce::String KRZelkorAudioProcessor::getName() const { return "Zelkor"; }

void KRZelkorAudioProcessor::clearFilterStates() noexcept
{
    for (auto& f : analogFilters)
        f.clearState();

    for (auto& f : digitalFilters)
        f.clearState();
}

void KRZelkorAudioProcessor::restartOverflowedFilters() noexcept
{
    for (auto& f : analogFilters)
        if (! statesWithinFloatRange (f.ic1eq, f.ic2eq))
            f.clearState();

    for (auto& f : digitalFilters)
        if (! statesWithinFloatRange (f.z1, f.z2))
            f.clearState();
}

void KRZelkorAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    setLatencySamples (0);
    sampleRate = newSampleRate;
    clearFilterStates();
    morphModulator.prepare (newSampleRate, apvts);

    takeRestoredMorphPosition();

    dryBuffer.setSize (std::max (1, getTotalNumOutputChannels()), std::max (0, maximumExpectedSamplesPerBlock),
                       false, false, true);

    for (auto* s : { &inGainSmoothed, &outGainSmoothed, &mixSmoothed, &morphSmoothed })
        s->reset (newSampleRate, 0.02);

    inGainSmoothed.setCurrentAndTargetValue (zelkor::gainFromDb (inGainParam->load()));
    outGainSmoothed.setCurrentAndTargetValue (zelkor::gainFromDb (outGainParam->load()));
    mixSmoothed.setCurrentAndTargetValue (0.01f * mixParam->load());

    // Held, the first block targets the kept position: start there, with no ramp from the
    // manual one, so that a reopened project sounds from its first sample as it was saved.
    const bool held = bypassParam->load() > 0.5f;
    morphSmoothed.setCurrentAndTargetValue (held ? morphModulator.advance (0, true, 0.0f, 120.0, -1.0, false)
                                                 : morphParam->load());
}

void KRZelkorAudioProcessor::takeRestoredMorphPosition() noexcept
{
    auto restored = restoredMorphPosition.load();

    if (std::isnan (restored))
        return;

    morphModulator.holdAt (restored);
    morphPosition.store (restored);

    // A newer restore that came in meanwhile waits for the next block.
    restoredMorphPosition.compare_exchange_strong (restored, std::numeric_limits<float>::quiet_NaN());
}

void KRZelkorAudioProcessor::releaseResources()
{
    clearFilterStates();
}

void KRZelkorAudioProcessor::reset()
{
    clearFilterStates();
    morphModulator.reset();

    for (auto* s : { &inGainSmoothed, &outGainSmoothed, &mixSmoothed })
        s->setCurrentAndTargetValue (s->getTargetValue());
}

double KRZelkorAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KRZelkorAudioProcessor::acceptsMidi() const { return true; }
bool KRZelkorAudioProcessor::producesMidi() const { return false; }
bool KRZelkorAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KRZelkorAudioProcessor::createEditor()
{
    return new KRZelkorAudioProcessorEditor (*this);
}

bool KRZelkorAudioProcessor::hasEditor() const { return true; }

int KRZelkorAudioProcessor::getNumPrograms() { return 1; }
int KRZelkorAudioProcessor::getCurrentProgram() { return 0; }
void KRZelkorAudioProcessor::setCurrentProgram (int) {}
const juce::String KRZelkorAudioProcessor::getProgramName (int) { return {}; }
void KRZelkorAudioProcessor::changeProgramName (int, const juce::String&) {}

bool KRZelkorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}

//==============================================================================
void KRZelkorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midiLearn.processMidi (midi);
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int total = buffer.getNumSamples();

    for (int c = numInputs; c < numOutputs; ++c)
        if (c < buffer.getNumChannels())
            buffer.clear (c, 0, total);

    const bool held = bypassParam->load() > 0.5f;
    const int nDry = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
    takeRestoredMorphPosition();

    // A block longer than announced runs in parts that fit the dry buffer.
    const int maxPart = dryBuffer.getNumSamples();
    Transport transport;
    int start = 0;

    do
    {
        const int n = maxPart > 0 ? std::min (total - start, maxPart) : total;
        processPart (buffer, start, n, maxPart > 0 ? nDry : 0, held, transport);
        start += n;
    }
    while (start < total);

    // What is still not finite (the input, or a gain past the float range) must not poison
    // the host's mix: such a block goes out as silence.
    const int outputs = std::min (numOutputs, buffer.getNumChannels());

    if (! allFinite (buffer, outputs, 0, total))
    {
        for (int c = 0; c < outputs; ++c)
            buffer.clear (c, 0, total);

        restartOverflowedFilters();
    }

    analyzer.push (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), 0, total);
}

void KRZelkorAudioProcessor::processPart (juce::AudioBuffer<float>& buffer, int start, int n, int nDry, bool held,
                                          Transport& transport)
{
    const int numOutputs = getTotalNumOutputChannels();

    applyGainStage (buffer, start, n, numOutputs, inGainSmoothed, zelkor::gainFromDb (inGainParam->load()));

    // The play head speaks for the block's first sample; later parts move the song position on.
    if (start == 0)
        transport = readTransport (getPlayHead());

    double ppq = transport.ppq;

    if (start > 0 && ppq >= 0.0)
        ppq += (double) start / std::max (sampleRate, 1.0) * transport.bpm / 60.0;

    const float target = morphModulator.advance (n, held, morphParam->load(), transport.bpm, ppq, transport.playing);
    setTarget (morphSmoothed, target);
    morphSmoothed.skip (n);
    const float m = morphSmoothed.getCurrentValue();
    liveMorph.store (m);
    morphPosition.store (morphModulator.getLastPosition(), std::memory_order_relaxed);

    for (int c = 0; c < nDry; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, start, n);

    runFilterStage (buffer, start, n, m);

    // A patch loud enough to overflow leaves silence as the part's wet signal, so that the dry
    // one still reaches the host at its share of the mix; the filters it drove past the float
    // range start afresh.
    if (! allFinite (buffer, nDry, start, n))
    {
        for (int c = 0; c < nDry; ++c)
            buffer.clear (c, start, n);

        restartOverflowedFilters();
    }

    setTarget (mixSmoothed, juce::jlimit (0.0f, 1.0f, 0.01f * mixParam->load()));

    if (! mixSmoothed.isSmoothing())
    {
        const float w = mixSmoothed.getCurrentValue();

        for (int c = 0; c < nDry; ++c)
        {
            auto* wet = buffer.getWritePointer (c, start);
            const auto* dry = dryBuffer.getReadPointer (c);

            for (int s = 0; s < n; ++s)
                wet[s] = wet[s] * w + dry[s] * (1.0f - w);
        }
    }
    else
    {
        for (int s = 0; s < n; ++s)
        {
            const float w = mixSmoothed.getNextValue();

            for (int c = 0; c < nDry; ++c)
            {
                auto* wet = buffer.getWritePointer (c, start);
                wet[s] = wet[s] * w + dryBuffer.getSample (c, s) * (1.0f - w);
            }
        }
    }

    applyGainStage (buffer, start, n, numOutputs, outGainSmoothed, zelkor::gainFromDb (outGainParam->load()));
}

void KRZelkorAudioProcessor::runFilterStage (juce::AudioBuffer<float>& buffer, int start, int n, float m) noexcept
{
    const auto patch = std::atomic_load (&snapshot);

    if (patch == nullptr || patch->empty())
        return;

    const int k = std::min ((int) patch->size(), zelkor::kNumSlots);
    const float mc = juce::jlimit (0.0f, 1.0f, m);

    // Every enabled slot is designed for the block first; the designs do not depend on the audio.
    struct Stage
    {
        int slot;
        bool analog;
        double drive;
    };

    std::array<Stage, zelkor::kNumSlots> stages;
    int numStages = 0;

    for (int i = 0; i < k; ++i)
    {
        const auto& def = (*patch)[(size_t) i];

        if (! def.on)
            continue;

        const auto p = zelkor::MorphEngine::pointAt (def.points, mc);
        double drive = 0.0;

        if (def.analog)
        {
            analogFilters[(size_t) i].design (def.type, p.freq, p.q, p.gain, sampleRate);
            drive = zelkor::AnalogSvf::driveFor (def.type, p.gain);
        }
        else
        {
            digitalFilters[(size_t) i].setCoeffs (def.type, p.freq, p.q, p.gain, sampleRate);
        }

        stages[(size_t) numStages++] = { i, def.analog, drive };
    }

    const int channels = buffer.getNumChannels();

    if (channels <= 0 || n <= 0)
        return;

    auto clearStatesIfNotFinite = [this] (const Stage& st) noexcept
    {
        if (st.analog)
        {
            auto& f = analogFilters[(size_t) st.slot];

            if (! statesFinite (f.ic1eq, f.ic2eq))
                f.clearState();
        }
        else
        {
            auto& f = digitalFilters[(size_t) st.slot];

            if (! statesFinite (f.z1, f.z2))
                f.clearState();
        }
    };

    float* left = buffer.getWritePointer (0, start);
    float* right = channels >= 2 ? buffer.getWritePointer (1, start) : nullptr;

    for (int s = 0; s < numStages;)
    {
        const auto& a = stages[(size_t) s];

        // Stereo, a slot whose output needs no saturation runs in one pass with the next slot.
        if (right != nullptr && s + 1 < numStages && a.drive <= 0.0)
        {
            const auto& b = stages[(size_t) s + 1];
            auto& analogA = analogFilters[(size_t) a.slot];
            auto& digitalA = digitalFilters[(size_t) a.slot];
            auto& analogB = analogFilters[(size_t) b.slot];
            auto& digitalB = digitalFilters[(size_t) b.slot];

            if (a.analog && b.analog)
                zelkor::processStereoInSeries (analogA, analogB, left, right, n);
            else if (a.analog)
                zelkor::processStereoInSeries (analogA, digitalB, left, right, n);
            else if (b.analog)
                zelkor::processStereoInSeries (digitalA, analogB, left, right, n);
            else
                zelkor::processStereoInSeries (digitalA, digitalB, left, right, n);

            if (b.drive > 0.0)
            {
                zelkor::AnalogSvf::saturateBlock (left, n, b.drive);
                zelkor::AnalogSvf::saturateBlock (right, n, b.drive);
            }

            clearStatesIfNotFinite (a);
            clearStatesIfNotFinite (b);
            s += 2;
            continue;
        }

        if (a.analog)
        {
            auto& f = analogFilters[(size_t) a.slot];

            if (right != nullptr)
                f.processStereo (left, right, n, a.drive);
            else
                f.process (left, n, 0, a.drive);
        }
        else
        {
            auto& f = digitalFilters[(size_t) a.slot];

            if (right != nullptr)
                f.processStereo (left, right, n);
            else
                f.process (left, n, 0);
        }

        clearStatesIfNotFinite (a);
        ++s;
    }
}

//==============================================================================
void KRZelkorAudioProcessor::ensureFixedFilterSlots()
{
    trees.withPaths ([] (juce::ValueTree& paths) { zelkor::fitToSlots (paths); });
}

void KRZelkorAudioProcessor::buildDefaultPatch()
{
    using namespace zelkor;

    trees.withPaths ([this] (juce::ValueTree& paths)
    {
        for (int i = paths.getNumChildren(); --i >= 0;)
            paths.removeChild (i, nullptr);

        auto first = makeFilterTree (Bell, { 250.0f, 3.0f, 1.0f });
        first.appendChild (makePointTree ({ 2500.0f, -4.0f, 2.0f }), nullptr);
        paths.appendChild (first, nullptr);
        paths.appendChild (makeFilterTree (LowShelf, { 80.0f, 0.0f, 0.7f }), nullptr);
        paths.appendChild (makeFilterTree (HighShelf, { 8000.0f, 0.0f, 0.7f }), nullptr);

        ensureFixedFilterSlots();
        publishSnapshot();
    });
}

void KRZelkorAudioProcessor::publishSnapshot()
{
    auto defs = std::make_shared<std::vector<zelkor::FilterDef>>();
    defs->reserve (zelkor::kNumSlots);

    // Built and swapped in under the lock, so that a patch built earlier never replaces a later one.
    trees.withPaths ([this, &defs] (const juce::ValueTree& paths)
    {
        for (const auto& child : paths)
        {
            if (! child.hasType ("FILTER"))
                continue;

            zelkor::FilterDef def;
            def.on = zelkor::boolFromVar (child.getProperty ("on", true));
            def.analog = zelkor::boolFromVar (child.getProperty ("analog", true));
            def.type = zelkor::intFromVar (child.getProperty ("type", 0));

            for (const auto& pt : child)
                if (pt.hasType ("POINT"))
                    def.points.push_back (zelkor::pointFromTree (pt));

            if (def.points.empty())
                def.points.push_back (zelkor::kDefaultPoint);

            defs->push_back (std::move (def));

            if ((int) defs->size() == zelkor::kNumSlots)
                break;
        }

        std::shared_ptr<const std::vector<zelkor::FilterDef>> published (std::move (defs));
        std::atomic_store (&snapshot, published);
    });
}

void KRZelkorAudioProcessor::setFilterPath (int slot, const std::vector<zelkor::PathPoint>& points)
{
    if (points.empty())
        return;

    editSlot (slot, [&points] (juce::ValueTree& filter)
    {
        filter.removeAllChildren (nullptr);
        const auto count = std::min (points.size(), (size_t) zelkor::kMaxPathPoints);

        for (size_t i = 0; i < count; ++i)
            filter.appendChild (zelkor::makePointTree (points[i]), nullptr);
    });
}

void KRZelkorAudioProcessor::setFilterType (int slot, int type)
{
    editSlot (slot, [type] (juce::ValueTree& filter) { filter.setProperty ("type", type, nullptr); });
}

void KRZelkorAudioProcessor::setFilterOn (int slot, bool on)
{
    editSlot (slot, [on] (juce::ValueTree& filter) { filter.setProperty ("on", on, nullptr); });
}

zelkor::PathPoint KRZelkorAudioProcessor::livePointOf (int slot) const
{
    const auto patch = std::atomic_load (&snapshot);

    if (patch == nullptr || slot < 0 || slot >= (int) patch->size() || (*patch)[(size_t) slot].points.empty())
        return zelkor::kDefaultPoint;

    return zelkor::MorphEngine::pointAt ((*patch)[(size_t) slot].points, liveMorph.load());
}

//==============================================================================
void KRZelkorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root ("ZELKOR_STATE");

    {
        // The copies only: the framework's timer writes into the live parameter tree on the
        // message thread, which may not be this one.
        const auto lock = trees.lock();
        auto params = apvts.copyState();
        writeHeldMorph (root, params);
        MidiLearnManager::writeMappingList (params);
        mappingListSaved = true;
        root.appendChild (params, nullptr);
        root.appendChild (trees.copyPaths(), nullptr);
    }

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

// Only while held, as the saved parameters say (the live hold may have moved since their
// copy): the generator's position otherwise follows its source from the first block, and a
// state without it reads as before.
void KRZelkorAudioProcessor::writeHeldMorph (juce::ValueTree& root, const juce::ValueTree& params) const
{
    const auto bypass = params.getChildWithProperty ("id", zelkor::ParamIDs::bypass);

    if (! (zelkor::doubleFromVar (bypass["value"]) > 0.5))
        return;

    const float restored = restoredMorphPosition.load();
    root.setProperty (heldMorphProperty, (double) (std::isnan (restored) ? morphPosition.load() : restored), nullptr);
}

// A part the block lacks stays as it is, and is measured as it is.
bool KRZelkorAudioProcessor::savesWithinABlock (const juce::ValueTree& params, const juce::ValueTree& keptMappings,
                                                const juce::ValueTree& paths)
{
    juce::StringArray ids;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());

    const auto parameters = params.isValid() ? params : apvts.copyState();
    const auto mappings = keptMappings.isValid() ? keptMappings : parameters.getChildWithName ("MIDI_MAPPINGS");

    auto measure = zelkor::measureStateFrame();
    measure += zelkor::measureParameters (parameters, ids);
    measure += zelkor::measureMappings (mappings, ids);
    measure += zelkor::measurePaths (paths.isValid() ? paths : trees.copyPaths());
    return measure.fitsInABlock();
}

// Sets or clears the position waiting for the next block, so that a state without one
// never plays at what an earlier load left there.
void KRZelkorAudioProcessor::readHeldMorph (const juce::ValueTree& root)
{
    const double position = root.hasProperty (heldMorphProperty) ? zelkor::doubleFromVar (root[heldMorphProperty])
                                                                 : std::numeric_limits<double>::quiet_NaN();

    restoredMorphPosition.store (std::isnan (position) ? std::numeric_limits<float>::quiet_NaN()
                                                       : (float) juce::jlimit (0.0, 1.0, position));
}

void KRZelkorAudioProcessor::writePresetBlock (juce::MemoryBlock& destData)
{
    juce::ValueTree root ("ZELKOR_STATE");

    {
        const auto lock = trees.lock();
        auto params = apvts.copyState();
        params.removeChild (params.getChildWithName ("MIDI_MAPPINGS"), nullptr);
        root.appendChild (params, nullptr);
        root.appendChild (trees.copyPaths(), nullptr);
    }

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void KRZelkorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, false);
}

void KRZelkorAudioProcessor::loadPresetBlock (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, true);
}

void KRZelkorAudioProcessor::readState (const void* data, int sizeInBytes, bool keepMappings)
{
    const auto xml = zelkor::readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto root = juce::ValueTree::fromXml (*xml);

    if (! root.isValid())
        return;

    // A save or an edit on another thread waits for the whole load.
    const auto lock = trees.lock();
    auto params = root.getChildWithName (apvts.state.getType());

    // A preset load keeps the mappings in force, so an over-long list costs a
    // preset only its list; a state is refused whole.
    const bool mappingsTooLong = params.getChildWithName ("MIDI_MAPPINGS").getNumChildren() > zelkor::kMaxMappings;

    if (mappingsTooLong && ! keepMappings)
        return;

    auto paths = root.getChildWithName ("PATHS");

    if (params.isValid())
    {
        zelkor::removeNaNParameterValues (params);
        zelkor::removeRepeatedMappingLists (params, ! mappingsTooLong);
        zelkor::keepUnnamedParameters (apvts, params);
    }

    if (paths.isValid())
        zelkor::fitToSlots (paths);

    auto keptMappings = keepMappings && params.isValid() ? apvts.state.getChildWithName ("MIDI_MAPPINGS").createCopy()
                                                         : juce::ValueTree();

    // A save no longer leaves its (maybe empty) list in the live tree; its mark keeps the
    // instance's list against a preset's all the same.
    if (keepMappings && params.isValid() && ! keptMappings.isValid() && mappingListSaved)
        keptMappings = juce::ValueTree ("MIDI_MAPPINGS");

    // What would no longer load once saved is not loaded.
    if (! savesWithinABlock (params, keptMappings, paths))
        return;

    // The hold belongs to the project, as the mappings do: a preset leaves it alone.
    if (! keepMappings)
        readHeldMorph (root);

    if (params.isValid())
    {
        if (! keepMappings)
            mappingListSaved = false;

        // Once live, the tree must not keep the block's root as its parent: the root's end would
        // notify the live tree's listeners from this thread, outside the framework's lock.
        params.getParent().removeChild (params, nullptr);
        apvts.replaceState (params);

        if (keptMappings.isValid())
        {
            apvts.state.removeChild (apvts.state.getChildWithName ("MIDI_MAPPINGS"), nullptr);
            apvts.state.appendChild (keptMappings, nullptr);
        }

        midiLearn.restoreFromState();
    }

    if (paths.isValid())
    {
        trees.withPaths ([&paths] (juce::ValueTree& live) { live = paths.createCopy(); });
        ensureFixedFilterSlots();
        publishSnapshot();
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KRZelkorAudioProcessor();
}
