/*
 * Implements the host tool's commands: each loads a plug-in bundle, creates an instance and
 * gathers facts about it (description, buses, parameters, layouts, processing results, state round
 * trips), which are printed and then compared with the user's expectations by finish. Audio goes
 * through runSignal, which feeds a generated test signal in a repeating pattern of block sizes,
 * empty ones included, and keeps both input and output. Failures the tool finds itself go into
 * options.checks, so one exit code reflects built-in checks and expectations together.
 */
#include "HostCommands.h"
#include "HostedPlugin.h"
#include "StateChunk.h"

#include <iostream>
#include <limits>

namespace zelkor::host
{

namespace
{
    //==========================================================================
    struct NamedSet
    {
        // The text used on the command line and in facts for this channel set.
        const char* name;
        juce::AudioChannelSet set;
    };

    const std::vector<NamedSet>& namedSets()
    {
        // runLayouts tries every input and output pair in this order; "none" is the disabled set
        // and is left out when it counts layouts of enabled buses.
        static const std::vector<NamedSet> sets {
            { "none",   juce::AudioChannelSet::disabled() },
            { "mono",   juce::AudioChannelSet::mono() },
            { "stereo", juce::AudioChannelSet::stereo() },
            { "LCR",    juce::AudioChannelSet::createLCR() },
            { "quad",   juce::AudioChannelSet::quadraphonic() },
            { "5.0",    juce::AudioChannelSet::create5point0() },
            { "5.1",    juce::AudioChannelSet::create5point1() },
            { "7.1",    juce::AudioChannelSet::create7point1() }
        };

        return sets;
    }

    juce::String nameOfSet (const juce::AudioChannelSet& set)
    {
        for (auto& named : namedSets())
            if (named.set == set)
                return named.name;

        // Sets outside the table fall back to the framework's own description, so any layout the
        // plug-in reports still gets a name.
        return set.getDescription();
    }

    juce::String layoutName (const juce::AudioProcessor::BusesLayout& layout)
    {
        return nameOfSet (layout.getMainInputChannelSet()) + ":" + nameOfSet (layout.getMainOutputChannelSet());
    }

    /** "in:out" applied to the first input and output bus of the instance's present layout. */
    bool parseLayout (const juce::String& text, const juce::AudioPluginInstance& instance,
                      juce::AudioProcessor::BusesLayout& layout)
    {
        // For "stereo:mono" inName is "stereo" and outName "mono"; text without a colon leaves
        // outName empty, which matches no name, so the parse fails.
        const auto inName = text.upToFirstOccurrenceOf (":", false, false);
        const auto outName = text.fromFirstOccurrenceOf (":", false, false);
        const NamedSet* in = nullptr;
        const NamedSet* out = nullptr;

        for (auto& named : namedSets())
        {
            if (inName == named.name)  in = &named;
            if (outName == named.name) out = &named;
        }

        if (in == nullptr || out == nullptr)
            return false;

        // Starting from the present layout keeps every bus after the first as it is.
        layout = instance.getBusesLayout();

        // A plug-in without input buses can only take "none" on that side; any other set fails the
        // parse. Outputs follow the same rule below.
        if (! layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = in->set;
        else if (! in->set.isDisabled())
            return false;

        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = out->set;
        else if (! out->set.isDisabled())
            return false;

        return true;
    }

    juce::String formatDb (double value)
    {
        if (std::isnan (value))
            return "nan";

        if (std::isinf (value))
            return value < 0 ? "-inf" : "inf";

        // Two decimals, so -6.0206 prints as -6.02.
        return juce::String (value, 2);
    }

    juce::String yesNo (bool value)    { return value ? "yes" : "no"; }

    //==========================================================================
    std::unique_ptr<HostedPlugin> loadPlugin (const Options& options)
    {
        // Loading the bundle is kept apart from creating an instance, so a command can make
        // further instances from one bundle, as runState does.
        auto plugin = std::make_unique<HostedPlugin> (options.bundle);

        if (! plugin->wasFound())
        {
            std::cerr << "error: " << plugin->error() << "\n";
            return {};
        }

        return plugin;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (HostedPlugin& plugin, const Options& options)
    {
        // The error is printed here and a null pointer returned; callers turn that into
        // exitLoadFailed.
        auto instance = plugin.createInstance (options.sampleRate, options.maxBlock);

        if (instance == nullptr)
            std::cerr << "error: " << plugin.error() << "\n";

        return instance;
    }

    //==========================================================================
    juce::Array<int> blockPattern (const Options& options)
    {
        // Hosts send odd sizes and empty blocks; the pattern has both, never above the maximum.
        juce::Array<int> sizes = options.blockSizes;

        // The default pattern mixes ordinary sizes, odd ones such as 17, 333 and 511, and two
        // empty blocks per cycle.
        if (sizes.isEmpty())
            sizes = { 512, 0, 1, 17, 256, 0, 480, 64, 511, 3, 333, 128 };

        // Clamped into [0, maxBlock]: with a maximum of 256, both 512 and 480 become 256, and a
        // negative size becomes 0.
        for (auto& size : sizes)
            size = juce::jlimit (0, options.maxBlock, size);

        return sizes;
    }

    struct Run
    {
        juce::AudioBuffer<float> input, output;
        // Counts of blocks handed to the plug-in, of empty ones among them, and the largest size
        // used.
        int blocks = 0, emptyBlocks = 0, largestBlock = 0;
    };

    Run runSignal (juce::AudioPluginInstance& instance, const Options& options, double seconds, juce::int64 seed)
    {
        const auto numIn = instance.getTotalNumInputChannels();
        const auto numOut = instance.getTotalNumOutputChannels();
        // Samples in the whole run: 0.1 s at 48000 Hz gives 4800.
        const auto total = juce::roundToInt (seconds * options.sampleRate);

        Run run;
        run.input.setSize (numIn, total);
        run.output.setSize (numOut, total);
        fillTestSignal (run.input, options.signal, options.sampleRate, options.frequency, options.levelDb, seed);
        run.output.clear();

        // Only a positive tempo gives the plug-in a play head; it advances by each block's size,
        // and is detached after the run so the instance does not keep a pointer to this local
        // object.
        std::unique_ptr<RollingPlayHead> playHead;

        if (options.tempo > 0.0)
        {
            playHead = std::make_unique<RollingPlayHead> (options.tempo, options.sampleRate);
            instance.setPlayHead (playHead.get());
        }

        const auto sizes = blockPattern (options);
        // Enough channels for both sides, since processBlock reads inputs and writes outputs in
        // the same buffer, and at least one even for an instance with none.
        juce::AudioBuffer<float> block (juce::jmax (numIn, numOut, 1), options.maxBlock);
        juce::MidiBuffer midi;

        for (int position = 0, k = 0; position < total; ++k)
        {
            // The pattern cycles and the last block is cut to what remains; an empty block moves
            // position by nothing but still counts as a block.
            const auto size = juce::jmin (sizes[k % sizes.size()], total - position);
            // avoidReallocating keeps the memory sized for maxBlock, so changing the size per
            // block does not allocate; the contents are overwritten below.
            block.setSize (block.getNumChannels(), size, false, false, true);

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                // Channels past the inputs are cleared, so output-only channels start each block
                // silent rather than holding the previous block's output.
                if (ch < numIn)
                    block.copyFrom (ch, 0, run.input, ch, position, size);
                else
                    block.clear (ch, 0, size);
            }

            midi.clear();
            instance.processBlock (block, midi);

            // Only output channels are copied back; any further channels of the block are dropped.
            for (int ch = 0; ch < numOut; ++ch)
                run.output.copyFrom (ch, position, block, ch, 0, size);

            if (playHead != nullptr)
                playHead->advance (size);

            position += size;
            ++run.blocks;
            run.emptyBlocks += size == 0 ? 1 : 0;
            run.largestBlock = juce::jmax (run.largestBlock, size);
        }

        instance.setPlayHead (nullptr);
        return run;
    }

    bool applySettings (juce::AudioPluginInstance& instance, const Options& options)
    {
        // For "Gain=-6 dB" the key is "Gain" and the text "-6 dB"; plain settings go through the
        // parameter's own text parser, normalised ones are read as a number and clamped to [0, 1].
        auto apply = [&] (const juce::String& setting, bool normalised)
        {
            const auto key = setting.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
            auto* parameter = findParameter (instance, key);

            // A setting without '=' is refused even when its whole text names a parameter.
            if (parameter == nullptr || ! setting.containsChar ('='))
            {
                std::cerr << "error: --set " << setting << ": no such parameter\n";
                return false;
            }

            const auto value = normalised ? juce::jlimit (0.0f, 1.0f, text.getFloatValue())
                                          : parameter->getValueForText (text);
            parameter->setValueNotifyingHost (value);
            return true;
        };

        // Plain settings go first, so a normalised setting of the same parameter has the last
        // word.
        for (auto& setting : options.settings)
            if (! apply (setting, false))
                return false;

        for (auto& setting : options.normalisedSettings)
            if (! apply (setting, true))
                return false;

        return true;
    }

    void addSettingFacts (juce::AudioPluginInstance& instance, const Options& options, Facts& facts)
    {
        // Reports each set parameter's text as it ended up, after the plug-in's own rounding; keys
        // with no parameter are skipped.
        auto settings = options.settings;
        settings.addArray (options.normalisedSettings);

        for (auto& setting : settings)
        {
            const auto key = setting.upToFirstOccurrenceOf ("=", false, false).trim();

            if (auto* parameter = findParameter (instance, key))
                facts.add ("setting." + key, parameter->getText (parameter->getValue(), 1024));
        }
    }

    //==========================================================================
    void addDescriptionFacts (const HostedPlugin& plugin, Facts& facts)
    {
        const auto& d = plugin.description();
        // Counts every plug-in description found in the bundle, while the facts below describe the
        // one in use.
        facts.add ("plugins", juce::String (plugin.allDescriptions().size()));
        facts.add ("plugin.name", d.name);
        facts.add ("plugin.vendor", d.manufacturerName);
        facts.add ("plugin.version", d.version);
        facts.add ("plugin.category", d.category);
        facts.add ("plugin.format", d.pluginFormatName);
        // The unique ID is written in hexadecimal.
        facts.add ("plugin.uid", juce::String::toHexString (d.uniqueId));
        facts.add ("plugin.inputs", juce::String (d.numInputChannels));
        facts.add ("plugin.outputs", juce::String (d.numOutputChannels));
    }

    void addBusFacts (juce::AudioPluginInstance& instance, Facts& facts)
    {
        // Input buses first, then output buses, each side as a count followed by facts keyed by
        // bus index.
        for (auto isInput : { true, false })
        {
            const juce::String prefix = isInput ? "bus.in." : "bus.out.";
            const auto count = instance.getBusCount (isInput);
            facts.add (prefix + "count", juce::String (count));

            for (int i = 0; i < count; ++i)
            {
                auto* bus = instance.getBus (isInput, i);
                const auto busPrefix = prefix + juce::String (i) + ".";
                facts.add (busPrefix + "name", bus->getName());
                facts.add (busPrefix + "default_layout", nameOfSet (bus->getDefaultLayout()));
                facts.add (busPrefix + "enabled_by_default", yesNo (bus->isEnabledByDefault()));
                facts.add (busPrefix + "layout", nameOfSet (bus->getCurrentLayout()));
            }
        }
    }

    juce::String textsAtQuarters (juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray texts;

        // Texts at both ends, the middle and the quarters of the normalised range, showing how the
        // parameter maps it.
        for (auto value : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            texts.add (parameter.getText (value, 1024));

        return texts.joinIntoString (" | ");
    }

    void addParameterFacts (juce::AudioPluginInstance& instance, Facts& facts, std::vector<bool>& hidden)
    {
        const auto& parameters = instance.getParameters();
        int numPlugin = 0, numHidden = 0;
        juce::String bypassIndex = "none";

        // Indexed by parameter index, so hideHiddenParameters can look up a fact by the number
        // after "param.".
        hidden.assign ((size_t) parameters.size(), false);
        facts.add ("params.count", juce::String (parameters.size()));

        for (auto* parameter : parameters)
        {
            const auto index = parameter->getParameterIndex();
            const auto role = roleOf (instance, *parameter);
            const auto prefix = "param." + juce::String (index) + ".";
            const auto defaultValue = parameter->getDefaultValue();
            const auto steps = parameter->getNumSteps();

            hidden[(size_t) index] = role == ParameterRole::hidden;
            numPlugin += role == ParameterRole::plugin ? 1 : 0;
            numHidden += role == ParameterRole::hidden ? 1 : 0;

            if (role == ParameterRole::hostBypass)
                bypassIndex = juce::String (index);

            facts.add (prefix + "vst_id", parameterIdOf (*parameter));
            facts.add (prefix + "name", parameter->getName (1024));
            facts.add (prefix + "label", parameter->getLabel());
            facts.add (prefix + "role", roleName (role));
            // The framework's default step count is reported as "continuous" rather than as that
            // number.
            facts.add (prefix + "steps", steps == juce::AudioProcessor::getDefaultNumParameterSteps()
                                             ? juce::String ("continuous") : juce::String (steps));
            facts.add (prefix + "default", formatNormalised (defaultValue));
            facts.add (prefix + "default_text", parameter->getText (defaultValue, 1024));
            facts.add (prefix + "texts", textsAtQuarters (*parameter));
        }

        facts.add ("params.plugin", juce::String (numPlugin));
        facts.add ("params.host_bypass", bypassIndex);
        facts.add ("params.hidden", juce::String (numHidden));
    }

    std::function<bool (const juce::String&)> hideHiddenParameters (const std::vector<bool>& hidden, bool showAll)
    {
        // An empty function makes Facts::print show everything.
        if (showAll)
            return {};

        // The lambda keeps a reference to hidden, so that vector must outlive every call; in
        // runInfo it does.
        return [&hidden] (const juce::String& key)
        {
            if (! key.startsWith ("param."))
                return false;

            // "param." has six characters, so for "param.12.name" the index read is 12; keys of
            // other facts are never hidden.
            const auto index = key.substring (6).getIntValue();
            return index >= 0 && (size_t) index < hidden.size() && hidden[(size_t) index];
        };
    }

    /** A value for the parameter that differs from its default, on its own grid of values. */
    float pickChangedValue (juce::AudioProcessorParameter& parameter, int index)
    {
        const auto defaultValue = parameter.getDefaultValue();
        const auto steps = parameter.getNumSteps();

        // Discrete parameters with at most 1000 steps move to another step of their grid; all
        // others take the continuous branch.
        if (parameter.isDiscrete() && steps >= 2 && steps <= 1000)
        {
            const auto defaultStep = juce::roundToInt (defaultValue * (float) (steps - 1));
            // The offset 1 + index % (steps - 1) lies in 1..steps-1, so the step never equals the
            // default's. With 3 steps and default 0, index 4 gives step 1 (0.5) and index 5 gives
            // step 2 (1.0).
            const auto step = (defaultStep + 1 + index % (steps - 1)) % steps;
            return (float) step / (float) (steps - 1);
        }

        // Takes a value from the half away from the default and spreads parameters by index: a
        // default of 0.3 gives 0.62 to 0.74, a default of 0.8 gives 0.21 to 0.33.
        const auto candidate = (defaultValue < 0.5f ? 0.62f : 0.21f) + 0.03f * (float) (index % 5);

        // Through the parameter's own text, so the value is one the plug-in keeps as given.
        return parameter.getValueForText (parameter.getText (candidate, 1024));
    }
}

//==============================================================================
bool openBundle (const Options& options, std::unique_ptr<HostedPlugin>& plugin,
                 std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    // plugin is set even when creating the instance fails, so it can be non-null with instance
    // null.
    plugin = loadPlugin (options);

    if (plugin == nullptr)
        return false;

    instance = createInstance (*plugin, options);
    return instance != nullptr;
}

int finish (Options& options, const Facts& facts, bool builtInChecksPassed)
{
    // Expectations are always evaluated and printed, even when a built-in check has already
    // failed.
    const auto expectationsPassed = options.checks.evaluate (facts);
    return builtInChecksPassed && expectationsPassed ? exitOk : exitCheckFailed;
}

//==============================================================================
int runInfo (Options& options)
{
    // Collects description, factory, bus, MIDI, program, latency, tail and parameter facts and
    // prints them, leaving out non-automatable parameters unless showAll is set.
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    if (! openBundle (options, plugin, instance))
        return exitLoadFailed;

    Facts facts;
    facts.add ("bundle", options.bundle.getFullPathName());
    addDescriptionFacts (*plugin, facts);
    plugin->addFactoryFacts (facts);

    facts.add ("instance.name", instance->getName());
    addBusFacts (*instance, facts);
    facts.add ("midi.in", yesNo (instance->acceptsMidi()));
    facts.add ("midi.out", yesNo (instance->producesMidi()));
    facts.add ("midi.effect", yesNo (instance->isMidiEffect()));
    facts.add ("programs.count", juce::String (instance->getNumPrograms()));
    facts.add ("programs.current", juce::String (instance->getCurrentProgram()));

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        facts.add ("program." + juce::String (i) + ".name", instance->getProgramName (i));

    // Latency and tail are read after prepareToPlay with the chosen rate and block size, since
    // they may depend on them.
    instance->prepareToPlay (options.sampleRate, options.maxBlock);
    facts.add ("latency.samples", juce::String (instance->getLatencySamples()));
    facts.add ("tail.seconds", formatNormalised (instance->getTailLengthSeconds()));
    instance->releaseResources();

    std::vector<bool> hidden;
    addParameterFacts (*instance, facts, hidden);
    facts.print (hideHiddenParameters (hidden, options.showAll));

    if (! options.showAll && std::find (hidden.begin(), hidden.end(), true) != hidden.end())
        std::cout << "# not-automatable parameters left out; --all lists them\n";

    // This command has no built-in checks, so only the expectations decide.
    return finish (options, facts, true);
}

// Tries every pair of named sets on the first input and output bus, records which the plug-in
// accepts, runs noise through each accepted one and checks that the output stays finite and that
// the original layout is back at the end.
int runLayouts (Options& options)
{
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    if (! openBundle (options, plugin, instance))
        return exitLoadFailed;

    Facts facts;
    Checks& checks = options.checks;
    const auto original = instance->getBusesLayout();
    facts.add ("layout.default", layoutName (original));

    juce::StringArray accepted;
    // A copy, so the layout runs use noise whatever signal was asked for, and options stays
    // unchanged.
    Options shortRun = options;
    shortRun.signal = SignalKind::noise;

    for (auto& in : namedSets())
    {
        for (auto& out : namedSets())
        {
            const auto name = juce::String (in.name) + ":" + out.name;
            // Layouts that disable a bus are still tried and reported but kept out of
            // layouts.accepted.
            const auto disablesBus = in.set.isDisabled() || out.set.isDisabled();
            juce::AudioProcessor::BusesLayout layout;

            // Pairs that cannot be expressed, such as an enabled input on a plug-in without input
            // buses, get no fact at all.
            if (! parseLayout (name, *instance, layout))
                continue;

            const auto isAccepted = instance->checkBusesLayoutSupported (layout);
            facts.add ("layout." + name, isAccepted ? "accepted" : "refused");

            if (! isAccepted)
                continue;

            if (! disablesBus)
                accepted.add (name);

            // An accepted layout must also work: apply it and run a little noise through it.
            if (! instance->setBusesLayout (layout))
            {
                checks.fail ("layout " + name + " was accepted but could not be applied");
                continue;
            }

            // Each accepted layout is prepared, fed 0.1 s of noise and released before the
            // original layout goes back.
            instance->prepareToPlay (options.sampleRate, options.maxBlock);
            const auto run = runSignal (*instance, shortRun, 0.1, options.seed);
            instance->releaseResources();
            facts.add ("layout." + name + ".output", allFinite (run.output) ? "finite" : "not finite");

            if (! allFinite (run.output))
                checks.fail ("layout " + name + " gives output that is not finite");

            // Put back after each try so the next pair is built on the plug-in's own layout, since
            // parseLayout starts from the present one.
            instance->setBusesLayout (original);
        }
    }

    facts.add ("layout.current", layoutName (instance->getBusesLayout()));
    facts.add ("layouts.accepted", accepted.joinIntoString (","));

    // Checks that trying the layouts left no trace on the bus layout.
    if (! (instance->getBusesLayout() == original))
        checks.fail ("checking layouts left the plug-in on " + layoutName (instance->getBusesLayout()));

    facts.print();
    std::cout << "# VST3 lets a host disable any bus: the framework's wrapper then keeps the plug-in's\n"
                 "# buses enabled and feeds it silence, so layouts with \"none\" are not the plug-in's to refuse\n"
                 "# and layouts.accepted leaves them out.\n";

    if (options.checkAccepted)
    {
        bool allAsExpected = true;
        auto fail = [&] (const juce::String& message) { checks.fail (message); allAsExpected = false; };

        // An expected name fails when no such pair was tried or when it was refused; the loop
        // after fails any accepted name that was not expected.
        for (auto& name : options.expectedAccepted)
        {
            if (facts.find ("layout." + name) == nullptr)
                fail ("layout " + name + " is not among the layouts this command tries");
            else if (! accepted.contains (name))
                fail ("layout " + name + ": expected accepted, got refused");
        }

        for (auto& name : accepted)
            if (! options.expectedAccepted.contains (name))
                fail ("layout " + name + ": expected refused, got accepted");

        // Seven sets besides "none" give 49 layouts of enabled buses; with two accepted, the
        // message counts 47 refused.
        const auto numEnabled = (int) namedSets().size() - 1;

        if (allAsExpected)
            checks.pass ("exactly " + options.expectedAccepted.joinIntoString (", ") + " accepted, the other "
                         + juce::String (numEnabled * numEnabled - accepted.size()) + " layouts of enabled buses refused");
    }

    return finish (options, facts, true);
}

// Sets the chosen layout, prepares, applies settings, runs the test signal and reports block
// statistics, levels per channel after the settling time, finiteness, the largest difference from
// the input and band gains, then optionally writes the output to a WAV file.
int runProcess (Options& options)
{
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    if (! openBundle (options, plugin, instance))
        return exitLoadFailed;

    Facts facts;
    Checks& checks = options.checks;
    juce::AudioProcessor::BusesLayout layout;

    // A layout name the tool cannot parse is a usage error, while one the plug-in refuses is a
    // failed check.
    if (! parseLayout (options.layout, *instance, layout))
    {
        std::cerr << "error: unknown layout " << options.layout << "\n";
        return exitUsage;
    }

    if (! instance->setBusesLayout (layout))
    {
        checks.fail ("the plug-in refused the layout " + options.layout);
        // Expectations are still evaluated against the empty facts, so each one fails as not
        // reported.
        return finish (options, facts, false);
    }

    instance->prepareToPlay (options.sampleRate, options.maxBlock);

    // Settings are applied after prepareToPlay; an unknown parameter ends the command before any
    // audio runs.
    if (! applySettings (*instance, options))
        return exitUsage;

    const auto run = runSignal (*instance, options, options.seconds, options.seed);
    const auto numSamples = run.output.getNumSamples();
    // Levels and band gains leave out the first settle samples: 0.5 s at 48000 Hz skips 24000,
    // clamped to the run's length.
    const auto settle = juce::jlimit (0, numSamples, juce::roundToInt (options.settleSeconds * options.sampleRate));

    facts.add ("process.plugin", plugin->description().name);
    facts.add ("process.layout", layoutName (instance->getBusesLayout()));
    facts.add ("process.rate", juce::String (options.sampleRate));
    facts.add ("process.max_block", juce::String (options.maxBlock));
    facts.add ("process.signal", options.signal == SignalKind::noise ? "noise" : "sine " + juce::String (options.frequency) + " Hz");
    facts.add ("process.samples", juce::String (numSamples));
    facts.add ("process.blocks", juce::String (run.blocks));
    facts.add ("process.empty_blocks", juce::String (run.emptyBlocks));
    facts.add ("process.largest_block", juce::String (run.largestBlock));
    facts.add ("process.settle_samples", juce::String (settle));
    addSettingFacts (*instance, options, facts);

    for (int ch = 0; ch < run.input.getNumChannels(); ++ch)
        facts.add ("level.in." + juce::String (ch), formatDb (rmsDb (run.input, ch, settle, numSamples)));

    for (int ch = 0; ch < run.output.getNumChannels(); ++ch)
        facts.add ("level.out." + juce::String (ch), formatDb (rmsDb (run.output, ch, settle, numSamples)));

    const auto finite = allFinite (run.output);
    facts.add ("output.finite", yesNo (finite));

    if (! finite)
        checks.fail ("output holds NaN or infinite samples");

    // Difference and band gains compare each output channel with the same input channel, so they
    // are only computed when the counts match.
    if (run.input.getNumChannels() == run.output.getNumChannels())
    {
        const auto difference = maxAbsDifference (run.input, run.output);
        facts.add ("difference.max", juce::String (difference));

        // A negative expected difference means no limit was asked for; the difference is still
        // reported.
        if (options.expectedMaxDifference >= 0.0)
        {
            if (difference <= options.expectedMaxDifference)
                checks.pass ("output differs from input by at most " + juce::String (options.expectedMaxDifference));
            else
                checks.fail ("output differs from input by " + juce::String (difference) + ", more than "
                             + juce::String (options.expectedMaxDifference));
        }

        // Bands given only as "low:high" are reported; "low:high:expected:tolerance" also checks,
        // so "100:200:-6:1" passes for gains from -7 to -5 dB.
        auto bands = options.bands;
        bands.addArray (options.expectedBands);

        for (int ch = 0; ch < run.output.getNumChannels(); ++ch)
        {
            BandAnalyser analyser (run.input, run.output, ch, settle, options.sampleRate);

            // An analyser that is not valid ends band analysis for this and every later channel.
            if (! analyser.isValid())
                break;

            for (auto& band : bands)
            {
                const auto fields = juce::StringArray::fromTokens (band, ":", "");
                const auto low = fields[0].getDoubleValue();
                const auto high = fields[1].getDoubleValue();
                const auto gain = analyser.gainDb (low, high);
                const auto key = "band." + fields[0] + "-" + fields[1] + "." + juce::String (ch);

                facts.add (key + ".gain", formatDb (gain));
                facts.add (key + ".level", formatDb (analyser.outputLevelDb (low, high)));

                if (fields.size() == 4)
                {
                    const auto expected = fields[2].getDoubleValue();
                    const auto tolerance = fields[3].getDoubleValue();
                    checks.check (std::abs (gain - expected) <= tolerance,
                                  "band " + fields[0] + "-" + fields[1] + " Hz, channel " + juce::String (ch) + ": gain "
                                      + formatDb (gain) + " dB, expected " + formatDb (expected) + " +/- " + fields[3]);
                }
            }
        }
    }

    instance->releaseResources();
    // Facts are printed before the WAV is written, so a failed write appears only among the check
    // results.
    facts.print();

    if (options.wavFile != juce::File())
    {
        if (writeFloatWav (options.wavFile, run.output, options.sampleRate))
            std::cout << "# output written to " << options.wavFile.getFullPathName() << "\n";
        else
            checks.fail ("could not write " + options.wavFile.getFullPathName());
    }

    return finish (options, facts, true);
}

// Saves the state of a changed instance, restores it into a new one and checks the parameter
// values, the bytes of a second save and the sound, against the saved instance and against a third
// instance given the same values through the host.
int runState (Options& options)
{
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioPluginInstance> original;

    if (! openBundle (options, plugin, original))
        return exitLoadFailed;

    Facts facts;
    Checks& checks = options.checks;
    const auto& parameters = original->getParameters();

    original->prepareToPlay (options.sampleRate, options.maxBlock);
    // A quarter second of audio gives the original some history before anything is changed.
    runSignal (*original, options, 0.25, options.seed);

    // With --from, the original (and the instance set by hand below) start from that state,
    // so its mappings and patch travel through the save and restore too.
    juce::MemoryBlock start;

    if (options.startState != juce::File() && ! readStateFile (options.startState, start))
    {
        std::cerr << "cannot read a state from " << options.startState.getFullPathName() << "\n";
        return exitUsage;
    }

    // Merges the --from state's plug-in block into the instance's current chunk and loads the
    // result; without --from it does nothing.
    auto restoreStart = [&start] (juce::AudioPluginInstance& instance)
    {
        if (start.isEmpty())
            return;

        juce::MemoryBlock current;
        instance.getStateInformation (current);
        const auto chunk = withPluginBlock (current, start);
        instance.setStateInformation (chunk.getData(), (int) chunk.getSize());
    };

    restoreStart (*original);

    if (! applySettings (*original, options))
        return exitUsage;

    // Every parameter of the plug-in's own and the host's bypass, unless --set chose.
    if (options.settings.isEmpty() && options.normalisedSettings.isEmpty())
    {
        // Hidden parameters keep their defaults; every other one, the host bypass included, is
        // moved.
        for (auto* parameter : parameters)
        {
            if (roleOf (*original, *parameter) == ParameterRole::hidden)
                continue;

            const auto value = pickChangedValue (*parameter, parameter->getParameterIndex());
            const auto defaultText = parameter->getText (parameter->getDefaultValue(), 1024);
            parameter->setValueNotifyingHost (value);

            const auto text = parameter->getText (parameter->getValue(), 1024);
            facts.add ("changed." + juce::String (parameter->getParameterIndex()),
                       parameter->getName (1024) + ": " + defaultText + " -> " + text);

            // A text still reading as the default means the parameter did not move, and the
            // restore check could not tell a restored value from a default.
            if (text == defaultText)
                checks.fail ("could not move " + parameter->getName (1024) + " away from its default");
        }
    }

    // A block hands the changes to the processor, as the next audio callback would.
    runSignal (*original, options, 0.05, options.seed);

    juce::MemoryBlock chunk;
    original->getStateInformation (chunk);
    describeChunk (chunk, facts, checks);

    // A fresh instance from the same bundle, so nothing reaches it but the chunk.
    auto restored = createInstance (*plugin, options);

    if (restored == nullptr)
        return exitLoadFailed;

    restored->prepareToPlay (options.sampleRate, options.maxBlock);
    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());
    runSignal (*restored, options, 0.05, options.seed);

    int mismatches = 0;

    for (auto* parameter : parameters)
    {
        const auto index = parameter->getParameterIndex();
        // Parameters are matched between the two instances by index.
        auto* other = restored->getParameters()[index];
        const auto expected = parameter->getValue();
        const auto actual = other->getValue();
        const auto expectedText = parameter->getText (expected, 1024);
        const auto actualText = other->getText (actual, 1024);

        // Values pass through the plug-in's own plain units, so allow rounding but no visible change.
        if (std::abs (expected - actual) > 1.0e-5f || expectedText != actualText)
        {
            ++mismatches;
            checks.fail ("parameter " + juce::String (index) + " " + parameter->getName (1024) + ": saved "
                         + formatNormalised (expected) + " (" + expectedText + "), restored "
                         + formatNormalised (actual) + " (" + actualText + ")");
        }
    }

    facts.add ("restore.parameters_compared", juce::String (parameters.size()));
    facts.add ("restore.mismatches", juce::String (mismatches));

    if (mismatches == 0)
        checks.pass ("all " + juce::String (parameters.size()) + " parameters restored into a new instance");

    juce::MemoryBlock resaved;
    restored->getStateInformation (resaved);

    // Only the component parts, as splitChunk separates them, are compared.
    if (splitChunk (resaved).component == splitChunk (chunk).component)
        checks.pass ("saving the restored instance gives the same bytes");
    else
        checks.fail ("saving the restored instance gives different bytes ("
                     + juce::String ((juce::int64) splitChunk (resaved).component.getSize()) + " against "
                     + juce::String ((juce::int64) splitChunk (chunk).component.getSize()) + ")");

    // The original's sound depends on its history; a fresh instance given the same values
    // through the host has the restored one's history, so the two must sound the same.
    auto byHand = createInstance (*plugin, options);

    if (byHand == nullptr)
        return exitLoadFailed;

    byHand->prepareToPlay (options.sampleRate, options.maxBlock);
    // Starts from the same --from state as the original before the values are copied in.
    restoreStart (*byHand);

    // Copied in index order, each through setValueNotifyingHost, as a host's automation would set
    // it.
    for (auto* parameter : parameters)
        byHand->getParameters()[parameter->getParameterIndex()]->setValueNotifyingHost (parameter->getValue());

    runSignal (*byHand, options, 0.05, options.seed);

    // Releasing and preparing again gives every instance the same starting point before a
    // comparison.
    const auto restart = [&options] (juce::AudioPluginInstance& instance)
    {
        instance.releaseResources();
        instance.prepareToPlay (options.sampleRate, options.maxBlock);
    };

    // The host bypass is switched off on all three, so each one processes the comparison audio.
    for (auto* instance : { original.get(), restored.get(), byHand.get() })
    {
        if (auto* bypass = instance->getBypassParameter())
            bypass->setValueNotifyingHost (0.0f);

        restart (*instance);
    }

    // The state keeps the position that the plug-in's own "Bypass" holds the morph at: the
    // restored instance sounds as the saved one goes on to sound.
    // Both instances run the same second of noise; any difference in their output fails.
    const auto compareSound = [&] (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, const char* fact,
                                   const juce::String& same, const juce::String& other)
    {
        // seed + 1 gives a signal different from the earlier runs; both instances get the same
        // one.
        const auto first = runSignal (a, options, 1.0, options.seed + 1);
        const auto second = runSignal (b, options, 1.0, options.seed + 1);
        const auto difference = maxAbsDifference (first.output, second.output);
        facts.add (fact, juce::String (difference));

        // Only exact equality passes.
        if (difference == 0.0f)
            checks.pass ("the restored instance sounds " + same);
        else
            checks.fail ("the restored instance's audio differs by up to " + juce::String (difference) + " from " + other);
    };

    compareSound (*original, *restored, "restore.audio_difference_from_saved", "as the saved one goes on to sound",
                  "the saved one's");

    // No parameter carries that position, so the hold is released before the comparison
    // with an instance given only the values.
    for (auto* instance : { restored.get(), byHand.get() })
    {
        // Finds the plug-in's own parameter named "Bypass" by role and name; the host bypass,
        // switched off above, is left alone.
        for (auto* parameter : instance->getParameters())
            if (roleOf (*instance, *parameter) == ParameterRole::plugin && parameter->getName (1024) == "Bypass")
                parameter->setValueNotifyingHost (0.0f);

        restart (*instance);
    }

    compareSound (*restored, *byHand, "restore.audio_difference", "the same as one given its values through the host",
                  "one given its values through the host");

    byHand->releaseResources();
    original->releaseResources();
    restored->releaseResources();
    facts.print();
    return finish (options, facts, true);
}

// Prints a human-readable summary: the plug-in, its first buses, its automatable parameters with
// defaults, then one run of the test signal with levels per channel and a verdict.
int runReport (Options& options)
{
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    if (! openBundle (options, plugin, instance))
        return exitLoadFailed;

    const auto& d = plugin->description();
    const auto& parameters = instance->getParameters();
    // "none" when that side has no first bus; otherwise the bus name in quotes and its current
    // layout.
    auto busText = [&] (bool isInput)
    {
        auto* bus = instance->getBus (isInput, 0);
        return bus == nullptr ? juce::String ("none")
                              : "\"" + bus->getName() + "\" " + bus->getCurrentLayout().getDescription();
    };

    std::cout << "Loaded " << options.bundle.getFullPathName() << "\n"
              << "  " << d.name << " " << d.version << " by " << d.manufacturerName
              << " (" << d.pluginFormatName << ", " << d.category << ")\n"
              << "  input " << busText (true) << ", output " << busText (false)
              << "; MIDI in: " << yesNo (instance->acceptsMidi()) << ", MIDI out: " << yesNo (instance->producesMidi()) << "\n";

    int numHidden = 0;
    std::cout << "Parameters:\n";

    for (auto* parameter : parameters)
    {
        const auto role = roleOf (*instance, *parameter);

        if (role == ParameterRole::hidden)
        {
            ++numHidden;
            continue;
        }

        const auto name = parameter->getName (1024) + (role == ParameterRole::hostBypass ? " (host)" : "");
        std::cout << "  " << juce::String (parameter->getParameterIndex()).paddedLeft (' ', 3) << "  "
                  << name.paddedRight (' ', 22) << parameter->getLabel().paddedRight (' ', 4)
                  << "  default " << parameter->getText (parameter->getDefaultValue(), 1024) << "\n";
    }

    // Hidden parameters are counted rather than listed.
    if (numHidden > 0)
        std::cout << "  and " << numHidden << " MIDI-controller parameters of the framework, not automatable\n";

    // Read before processing; the signal line below describes its main output set.
    auto layout = instance->getBusesLayout();
    instance->prepareToPlay (options.sampleRate, options.maxBlock);

    if (! applySettings (*instance, options))
        return exitUsage;

    const auto run = runSignal (*instance, options, options.seconds, options.seed);
    // The same settling clamp as in runProcess, used for the levels below.
    const auto settle = juce::jlimit (0, run.output.getNumSamples(), juce::roundToInt (options.settleSeconds * options.sampleRate));
    instance->releaseResources();

    std::cout << "Test signal: " << (options.signal == SignalKind::noise ? juce::String ("white noise")
                                                                          : "sine at " + juce::String (options.frequency) + " Hz")
              << ", " << formatDb (options.levelDb) << " dBFS RMS, " << options.seconds << " s, "
              << layout.getMainOutputChannelSet().getDescription() << ", " << options.sampleRate << " Hz, "
              << run.blocks << " blocks of 0 to " << run.largestBlock << " samples\n";

    for (int ch = 0; ch < run.output.getNumChannels(); ++ch)
    {
        std::cout << "  channel " << ch << ": in "
                  << (ch < run.input.getNumChannels() ? formatDb (rmsDb (run.input, ch, settle, run.input.getNumSamples())) : juce::String ("-"))
                  << " dBFS, out " << formatDb (rmsDb (run.output, ch, settle, run.output.getNumSamples())) << " dBFS\n";
    }

    const auto finite = allFinite (run.output);
    std::cout << (finite ? "Result: OK\n" : "Result: FAILED, the output holds NaN or infinite samples\n");
    // No expectations are evaluated here; the exit code depends only on the output being finite.
    return finite ? exitOk : exitCheckFailed;
}

} // namespace zelkor::host
