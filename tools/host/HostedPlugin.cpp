/*
 * Loads one VST3 bundle through the framework's VST3 format, then exposes its descriptions, fresh
 * instances and the raw classes of its factory. Alongside are helpers that classify, name, look up
 * and print parameters, and a play head that reports a steadily rolling transport. The constructor
 * scans once and records either descriptions or an error. createInstance and addFactoryFacts then
 * work from that scan and the bundle path. Their failures show up in lastError or as facts, not as
 * exceptions.
 */
#include "HostedPlugin.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wzero-as-null-pointer-constant",
                                     "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace zelkor::host
{

HostedPlugin::HostedPlugin (const juce::File& bundleToLoad)
    : bundle (bundleToLoad)
{
    // A missing bundle leaves descriptions empty, so wasFound is false and createInstance returns
    // nullptr without touching the format.
    if (! bundle.exists())
    {
        lastError = "no such bundle: " + bundle.getFullPathName();
        return;
    }

    // Fills descriptions with every class the scan reports; only the first one is ever
    // instantiated.
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
        lastError = "no VST3 plug-in found in " + bundle.getFullPathName();
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance (double sampleRate, int blockSize)
{
    if (! wasFound())
        return {};

    juce::String message;
    // The format fills message on failure; it is folded into lastError so error() explains a
    // nullptr result.
    auto instance = format.createInstanceFromDescription (description(), sampleRate, blockSize, message);

    if (instance == nullptr)
        lastError = "could not create an instance of " + description().name + ": " + message;

    return instance;
}

juce::File HostedPlugin::findModuleBinary() const
{
    // Searches every folder under Contents and sorts the paths, so with several binaries the pick
    // is the same each run; an empty File comes back when none is found.
    auto binaries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    binaries.sort();
    return binaries.isEmpty() ? juce::File() : binaries.getFirst();
}

void HostedPlugin::addFactoryFacts (Facts& facts) const
{
    using namespace Steinberg;

    const auto binary = findModuleBinary();
    facts.add ("module.binary", binary.getRelativePathFrom (bundle));

    // The format's scan above has run the module's entry function already; this opens
    // the same loaded library a second time just to walk its factory.
    juce::DynamicLibrary library;

    // A bundle without a binary, or one that will not open, still yields a single module.factory
    // fact rather than failing the caller.
    if (! binary.existsAsFile() || ! library.open (binary.getFullPathName()))
    {
        facts.add ("module.factory", "unavailable");
        return;
    }

    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*) ();
    auto getFactory = (GetFactoryFunction) library.getFunction ("GetPluginFactory");
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;

    if (factory == nullptr)
    {
        facts.add ("module.factory", "unavailable");
        return;
    }

    PFactoryInfo info {};
    factory->getFactoryInfo (&info);
    facts.add ("factory.vendor", info.vendor);
    facts.add ("factory.url", info.url);
    facts.add ("factory.email", info.email);

    IPluginFactory2* factory2 = nullptr;
    // Left nullptr when the factory has no IPluginFactory2; each class then reports only category,
    // name and cid.
    factory->queryInterface (IPluginFactory2::iid, (void**) &factory2);

    const auto numClasses = factory->countClasses();
    facts.add ("factory.classes", juce::String (numClasses));

    for (int32 i = 0; i < numClasses; ++i)
    {
        const auto prefix = "class." + juce::String (i) + ".";
        PClassInfo classInfo {};
        factory->getClassInfo (i, &classInfo);

        facts.add (prefix + "category", classInfo.category);
        facts.add (prefix + "name", classInfo.name);
        // The 16-byte class ID as 32 uppercase hex digits; a group size of 0 puts no spaces
        // between them.
        facts.add (prefix + "cid", juce::String::toHexString (classInfo.cid, (int) sizeof (classInfo.cid), 0).toUpperCase());

        PClassInfo2 classInfo2 {};

        if (factory2 != nullptr && factory2->getClassInfo2 (i, &classInfo2) == kResultOk)
        {
            facts.add (prefix + "subcategories", classInfo2.subCategories);
            facts.add (prefix + "vendor", classInfo2.vendor);
            facts.add (prefix + "version", classInfo2.version);
        }
    }

    // Both references are dropped here, before library goes out of scope and closes, so the
    // factory's code is still loaded while release runs.
    if (factory2 != nullptr)
        factory2->release();

    factory->release();
}

//==============================================================================
ParameterRole roleOf (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter)
{
    // The bypass is recognised by identity with the instance's own bypass parameter, and this wins
    // over the automatable test.
    if (&parameter == instance.getBypassParameter())
        return ParameterRole::hostBypass;

    return parameter.isAutomatable() ? ParameterRole::plugin : ParameterRole::hidden;
}

juce::String roleName (ParameterRole role)
{
    switch (role)
    {
        case ParameterRole::plugin:     return "plugin";
        case ParameterRole::hostBypass: return "host-bypass";
        case ParameterRole::hidden:     return "hidden";
    }

    return {};
}

juce::String parameterIdOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    // Parameters that are not hosted ones fall back to their index as text, which findParameter's
    // digit test also accepts.
    return juce::String (parameter.getParameterIndex());
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& key)
{
    const auto& parameters = instance.getParameters();

    // An all-digit key below the parameter count is taken as an index first; a larger number falls
    // through to the name and ID searches.
    if (key.containsOnly ("0123456789") && key.getIntValue() < parameters.size())
        return parameters[key.getIntValue()];

    for (auto* parameter : parameters)
        if (parameter->getName (1024) == key)
            return parameter;

    // A numeric key is compared with the ID text as it stands; any other key is first passed
    // through vst3IdForParameterId.
    const auto wanted = key.containsOnly ("0123456789") ? key : vst3IdForParameterId (key);

    for (auto* parameter : parameters)
        if (parameterIdOf (*parameter) == wanted)
            return parameter;

    return nullptr;
}

juce::String formatNormalised (double value)
{
    // Six decimals in fixed notation; trailing zeros and then a bare point are cut, so 0.500000
    // becomes 0.5 and 1.000000 becomes 1.
    auto text = juce::String (value, 6, false);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A tiny negative such as -0.0000001 prints as -0.000000 and trims to -0, which is reported as
    // 0.
    return text == "-0" ? juce::String ("0") : text;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> RollingPlayHead::getPosition() const
{
    PositionInfo info;
    // Position follows only from what advance has added: at 120 bpm and 48 kHz, 96000 samples give
    // 2 s and a PPQ position of 4.
    const auto seconds = (double) samplesPlayed / sampleRate;

    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (samplesPlayed);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (seconds * bpm / 60.0);
    info.setIsPlaying (true);
    return info;
}

} // namespace zelkor::host
