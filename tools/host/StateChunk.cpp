/*
 * Takes apart and rebuilds the state chunk that the framework's VST3 hosting saves: an outer
 * binary-XML document whose IComponent and IEditController elements hold base64 states. splitChunk
 * decodes both and cuts the wrapper's trailer from the component state, leaving the plug-in's own
 * block. describeChunk reports on that block and checks its binary-XML framing. readStateFile
 * loads a block from disk, and withPluginBlock puts a block back into a host chunk.
 */
#include "StateChunk.h"

#include <cstring>

namespace zelkor::host
{

ChunkParts splitChunk (const juce::MemoryBlock& chunk)
{
    ChunkParts parts;

    // A chunk that does not parse leaves both states, and with them the plug-in block, empty.
    if (auto outer = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
    {
        if (auto* element = outer->getChildByName ("IComponent"))
            parts.component.fromBase64Encoding (element->getAllSubText());

        if (auto* element = outer->getChildByName ("IEditController"))
            parts.controller.fromBase64Encoding (element->getAllSubText());
    }

    // The wrapper ends the component state with [8 zero bytes][private data][its size as int64]["JUCEPrivateData"].
    static constexpr const char* marker = "JUCEPrivateData";
    const auto markerSize = std::strlen (marker);
    const auto* bytes = static_cast<const char*> (parts.component.getData());
    const auto size = parts.component.getSize();
    // Starts as the whole component state and is shortened only when a well-formed trailer is
    // found.
    parts.pluginBlock = parts.component;

    // The trailer needs at least the 15-byte marker, the 8-byte size and the 8 zero bytes: 31
    // bytes with no private data.
    if (size >= markerSize + 16 && std::memcmp (bytes + size - markerSize, marker, markerSize) == 0)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - markerSize - 8, 8);
        // The size is stored little-endian; swapIfBigEndian brings it into the machine's order.
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

        // A stated size too large for the state leaves pluginBlock whole and hasPrivateData false.
        // For example, 100 bytes with 9 private bytes keep 100 - 31 - 9 = 60.
        if (privateSize + markerSize + 16 <= size)
        {
            parts.hasPrivateData = true;
            parts.pluginBlock.setSize (size - markerSize - 16 - (size_t) privateSize);
        }
    }

    return parts;
}

static juce::String hexHead (const juce::MemoryBlock& block, size_t count)
{
    juce::StringArray hex;
    juce::String ascii;

    for (size_t i = 0; i < juce::jmin (count, block.getSize()); ++i)
    {
        const auto byte = (juce::uint8) block[i];
        hex.add (juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase());
        // Each byte shows as two uppercase hex digits, and beside them as ASCII, with a dot for
        // anything outside 32 to 126.
        ascii += (byte >= 32 && byte < 127) ? juce::String::charToString ((juce::juce_wchar) byte) : juce::String (".");
    }

    return hex.joinIntoString (" ") + "  " + ascii;
}

void describeChunk (const juce::MemoryBlock& chunk, Facts& facts, Checks& checks)
{
    const auto parts = splitChunk (chunk);
    const auto& block = parts.pluginBlock;

    facts.add ("state.size", juce::String ((juce::int64) chunk.getSize()));
    facts.add ("state.component.size", juce::String ((juce::int64) parts.component.getSize()));
    facts.add ("state.controller.size", juce::String ((juce::int64) parts.controller.getSize()));
    facts.add ("state.component.private_data", parts.hasPrivateData ? "yes" : "no");
    facts.add ("state.block.size", juce::String ((juce::int64) block.getSize()));
    facts.add ("state.block.head", hexHead (block, 16));
    // The first four bytes as text, or empty for a block shorter than four.
    facts.add ("state.block.magic", block.getSize() >= 4 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4)
                                                         : juce::String());

    // Nine bytes is the smallest framing: magic, length and the zero byte around an empty text.
    // Any other block stops after the size facts.
    if (block.getSize() < 9 || std::memcmp (block.getData(), "VC2!", 4) != 0)
        return;

    // The framework's binary XML: "VC2!", the text length, the text, one zero byte.
    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    facts.add ("state.block.text_length", juce::String ((juce::int64) textLength));

    // A text of 100 bytes must give a 109-byte block whose byte 108 is zero.
    if (textLength + 9 == block.getSize() && block[textLength + 8] == 0)
        checks.pass ("state block is exactly 9 + text length bytes, ending in a zero byte");
    else
        checks.fail ("state block of " + juce::String ((juce::int64) block.getSize()) + " bytes does not frame a text of "
                     + juce::String ((juce::int64) textLength) + " bytes plus a zero byte");

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
    {
        juce::StringArray children;

        for (auto* child : xml->getChildIterator())
            children.add (child->getTagName());

        facts.add ("state.block.root", xml->getTagName());
        facts.add ("state.block.children", children.joinIntoString (","));

        // What the block carries beyond the parameters: name, mappings and patch.
        int mappings = 0, slots = 0, slotsOn = 0, points = 0;

        if (auto* params = xml->getChildByName ("PARAMETERS"))
        {
            facts.add ("state.block.preset_name", params->getStringAttribute ("presetName"));

            if (auto* maps = params->getChildByName ("MIDI_MAPPINGS"))
                mappings = maps->getNumChildElements();
        }

        if (auto* paths = xml->getChildByName ("PATHS"))
        {
            for (auto* filter : paths->getChildWithTagNameIterator ("FILTER"))
            {
                ++slots;
                // A FILTER without an on attribute counts as on; points counts every child element
                // of each FILTER.
                slotsOn += filter->getBoolAttribute ("on", true) ? 1 : 0;
                points += filter->getNumChildElements();
            }
        }

        facts.add ("state.block.mappings", juce::String (mappings));
        facts.add ("state.block.slots", juce::String (slots));
        facts.add ("state.block.slots_on", juce::String (slotsOn));
        facts.add ("state.block.points", juce::String (points));
    }
    else
    {
        checks.fail ("state block does not parse as the framework's binary XML");
    }
}

bool readStateFile (const juce::File& file, juce::MemoryBlock& block)
{
    if (! file.loadFileAsData (block) || block.getSize() == 0)
        return false;

    // A block already in binary framing is used as it stands; files shorter than four bytes go
    // straight to the XML parse.
    if (block.getSize() >= 4 && std::memcmp (block.getData(), "VC2!", 4) == 0)
        return true;

    const auto xml = juce::parseXML (block.toString());

    if (xml == nullptr)
        return false;

    // Replaces the file's text bytes with the framed form of the parsed XML.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return true;
}

juce::MemoryBlock withPluginBlock (const juce::MemoryBlock& hostChunk, const juce::MemoryBlock& pluginBlock)
{
    juce::MemoryBlock result;

    // An unparsable host chunk gives an empty result; a chunk without IComponent is re-encoded
    // unchanged.
    if (auto outer = juce::AudioProcessor::getXmlFromBinary (hostChunk.getData(), (int) hostChunk.getSize()))
    {
        if (auto* element = outer->getChildByName ("IComponent"))
        {
            // The IComponent text becomes the bare block, so any wrapper trailer is gone, while
            // the controller state is kept as it was.
            element->deleteAllTextElements();
            element->addTextElement (pluginBlock.toBase64Encoding());
        }

        juce::AudioProcessor::copyXmlToBinary (*outer, result);
    }

    return result;
}
} // namespace zelkor::host
