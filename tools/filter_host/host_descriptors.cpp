/*
 * Keeps the plug-in's descriptor readers and writers as host-owned records and hands out raw
 * pointers to them as tokens, checking each token against the live sets before using it. A reader
 * decodes a handle's bytes into its own entries; getKey then steps through them, and the typed
 * getters read the entry getKey last landed on. A writer collects entries until closeWriter
 * encodes them into a new handle and drops the writer. The fixed 16-byte binary form and the text
 * forms for the command line and printouts sit alongside.
 */
#include "tools/filter_host/host_descriptors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

// `next` is the entry getKey hands out next, and `current` stays null until the first getKey, so
// every typed getter fails before one.
struct HostDescriptorReader {
    filter_host::Descriptor entries;
    size_t next = 0;
    const filter_host::DescriptorEntry* current = nullptr;
};

struct HostDescriptorWriter {
    filter_host::Descriptor entries;
};

namespace filter_host {
namespace {

// Returned for every refused call: a mismatched type, an unknown token or a null argument alike.
constexpr int16_t wrongType = -1;
// Per entry: four key bytes, four type bytes and eight value bytes, copied in host byte order.
constexpr size_t entryBytes = 16;

// Characters run from the key's highest byte down, so keyText(fourCharCodeOf("SenF")) gives back
// "SenF".
std::string keyText(uint32_t key)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char((key >> (24 - 8 * i)) & 0xFF);
    return text;
}

std::string valueText(const DescriptorEntry& entry)
{
    if (entry.type == descriptorTypeBoolean)
        return entry.value != 0.0 ? "true" : "false";
    std::ostringstream out;
    out << entry.value;
    return out.str();
}

// A linear scan by raw pointer, because the sets are ordered by unique_ptr and a bare token cannot
// be looked up with find.
template <typename Set, typename Token>
bool erase(Set& set, Token* token)
{
    auto found = std::find_if(set.begin(), set.end(), [&](const auto& t) { return t.get() == token; });
    if (found == set.end())
        return false;
    set.erase(found);
    return true;
}

template <typename Set, typename Token>
bool contains(const Set& set, Token* token)
{
    return std::any_of(set.begin(), set.end(), [&](const auto& t) { return t.get() == token; });
}

} // namespace

// The C procedures handed to the plug-in.
struct HostDescriptorProcs {
    static HostDescriptors* host() { return HostDescriptors::active; }

    // Answers only for a live reader that has had a getKey, and only for the type asked or the one
    // allowed conversion; getInteger on a float entry gets null here and so wrongType.
    static const DescriptorEntry* current(ReadDescriptorRef reader, uint32_t type)
    {
        if (!host() || !contains(host()->readers_, reader) || !reader->current)
            return nullptr;
        const DescriptorEntry* entry = reader->current;
        // A float may be read from an integer, nothing else is converted.
        const bool convertible = entry->type == type || (type == descriptorTypeFloat && entry->type == descriptorTypeInteger);
        return convertible ? entry : nullptr;
    }

    // The expected-keys list is ignored, and entries come back in stored order. Bytes whose length
    // is not a multiple of 16 open nothing. The reader keeps its own copy, so the handle may be
    // disposed while reading.
    static ReadDescriptorRef openReader(HostHandle descriptor, const uint32_t* /*expectedKeys*/)
    {
        if (!host() || !descriptor || !host()->memory_.owns(descriptor))
            return nullptr;
        std::optional<Descriptor> entries = decodeDescriptor(descriptor->bytes);
        if (!entries)
            return nullptr;
        auto reader = std::make_unique<HostDescriptorReader>();
        reader->entries = std::move(*entries);
        ReadDescriptorRef token = reader.get();
        host()->readers_.insert(std::move(reader));
        return token;
    }
    static int16_t closeReader(ReadDescriptorRef reader)
    {
        return host() && erase(host()->readers_, reader) ? resultNoError : wrongType;
    }
    // Past the last entry it returns false and leaves `current` on the last entry, so the getters
    // still read it.
    static bool getKey(ReadDescriptorRef reader, uint32_t* key, uint32_t* type, int32_t* flags)
    {
        if (!host() || !contains(host()->readers_, reader) || reader->next >= reader->entries.size())
            return false;
        reader->current = &reader->entries[reader->next++];
        *key = reader->current->key;
        *type = reader->current->type;
        *flags = 0;
        return true;
    }
    // The stored double is truncated toward zero.
    static int16_t getInteger(ReadDescriptorRef reader, int32_t* value)
    {
        const DescriptorEntry* entry = current(reader, descriptorTypeInteger);
        if (!entry)
            return wrongType;
        *value = int32_t(entry->value);
        return resultNoError;
    }
    static int16_t getFloat(ReadDescriptorRef reader, double* value)
    {
        const DescriptorEntry* entry = current(reader, descriptorTypeFloat);
        if (!entry)
            return wrongType;
        *value = entry->value;
        return resultNoError;
    }
    static int16_t getBoolean(ReadDescriptorRef reader, bool* value)
    {
        const DescriptorEntry* entry = current(reader, descriptorTypeBoolean);
        if (!entry)
            return wrongType;
        *value = entry->value != 0.0;
        return resultNoError;
    }

    static WriteDescriptorRef openWriter()
    {
        if (!host())
            return nullptr;
        auto writer = std::make_unique<HostDescriptorWriter>();
        WriteDescriptorRef token = writer.get();
        host()->writers_.insert(std::move(writer));
        return token;
    }
    // copyHandle does not consult refuseHandles, so a handle is given even when new handles are
    // refused. With a null `descriptor` the writer stays open; otherwise its token is dead
    // afterwards.
    static int16_t closeWriter(WriteDescriptorRef writer, HostHandle* descriptor)
    {
        if (!host() || !contains(host()->writers_, writer) || !descriptor)
            return wrongType;
        *descriptor = host()->memory_.copyHandle(encodeDescriptor(writer->entries));
        erase(host()->writers_, writer);
        return resultNoError;
    }
    // Every put appends, so putting a key twice leaves both entries, in order.
    static int16_t put(WriteDescriptorRef writer, uint32_t key, uint32_t type, double value)
    {
        if (!host() || !contains(host()->writers_, writer))
            return wrongType;
        writer->entries.push_back({key, type, value});
        return resultNoError;
    }
    static int16_t putInteger(WriteDescriptorRef writer, uint32_t key, int32_t value)
    {
        return put(writer, key, descriptorTypeInteger, value);
    }
    // A null value pointer adds no entry.
    static int16_t putFloat(WriteDescriptorRef writer, uint32_t key, const double* value)
    {
        return value ? put(writer, key, descriptorTypeFloat, *value) : wrongType;
    }
    static int16_t putBoolean(WriteDescriptorRef writer, uint32_t key, bool value)
    {
        return put(writer, key, descriptorTypeBoolean, value ? 1.0 : 0.0);
    }
};

// While null, each procedure returns null, false or wrongType without touching anything.
HostDescriptors* HostDescriptors::active = nullptr;

// The tables are filled here, but the constructor does not make this object `active`.
HostDescriptors::HostDescriptors(HostMemory& memory) : memory_(memory)
{
    using P = HostDescriptorProcs;
    readProcs_ = {&P::openReader, &P::closeReader, &P::getKey, &P::getInteger, &P::getFloat, &P::getBoolean};
    writeProcs_ = {&P::openWriter, &P::closeWriter, &P::putInteger, &P::putFloat, &P::putBoolean};
}

HostDescriptors::~HostDescriptors()
{
    if (active == this)
        active = nullptr;
}

// Shorter text is padded with spaces and characters past four are ignored: "ab" gives the code of
// "ab  ".
uint32_t fourCharCodeOf(const std::string& text)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = code << 8 | uint32_t(uint8_t(i < text.size() ? text[i] : ' '));
    return code;
}

std::vector<unsigned char> encodeDescriptor(const Descriptor& descriptor)
{
    std::vector<unsigned char> bytes(descriptor.size() * entryBytes);
    unsigned char* at = bytes.data();
    for (const DescriptorEntry& entry : descriptor) {
        std::memcpy(at, &entry.key, 4);
        std::memcpy(at + 4, &entry.type, 4);
        std::memcpy(at + 8, &entry.value, 8);
        at += entryBytes;
    }
    return bytes;
}

// Any length that is a multiple of 16, zero included, decodes; the type field is taken as stored,
// unchecked.
std::optional<Descriptor> decodeDescriptor(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() % entryBytes != 0)
        return std::nullopt;
    Descriptor descriptor(bytes.size() / entryBytes);
    const unsigned char* at = bytes.data();
    for (DescriptorEntry& entry : descriptor) {
        std::memcpy(&entry.key, at, 4);
        std::memcpy(&entry.type, at + 4, 4);
        std::memcpy(&entry.value, at + 8, 8);
        at += entryBytes;
    }
    return descriptor;
}

// Values print with the stream's default six significant digits, so 150.0 shows as 150.
std::string describeDescriptor(const Descriptor& descriptor)
{
    std::string text;
    for (const DescriptorEntry& entry : descriptor)
        text += (text.empty() ? "" : " ") + keyText(entry.key) + "=" + valueText(entry);
    return text;
}

// An empty middle item fails, having no '=' at index 4, while a trailing comma adds nothing. Empty
// text parses to an empty descriptor.
std::optional<Descriptor> parseDescriptor(const std::string& text)
{
    Descriptor descriptor;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const size_t equals = item.find('=');
        // The key must be exactly four characters: "IsMBX=1" and "Is=1" both fail.
        if (equals != 4)
            return std::nullopt;
        const std::string key = item.substr(0, 4);
        const std::string value = item.substr(5);
        DescriptorEntry entry;
        entry.key = fourCharCodeOf(key);
        // Only 1, 0, true or false: "IsMB=yes" fails.
        if (key == "IsMB") {
            entry.type = descriptorTypeBoolean;
            if (value != "1" && value != "0" && value != "true" && value != "false")
                return std::nullopt;
            entry.value = value == "1" || value == "true" ? 1.0 : 0.0;
            descriptor.push_back(entry);
            continue;
        }
        entry.type = key == "SenF" || key == "SSdF" ? descriptorTypeFloat : descriptorTypeInteger;
        std::istringstream number(value);
        // The whole value must be one finite number: "150x" and "150 " leave text unread and fail.
        if (!(number >> entry.value) || !number.eof() || !std::isfinite(entry.value))
            return std::nullopt;
        // Integer keys need a whole value within int32 range: "IsHB=2.5" fails, while "SenF=2.5"
        // keeps 2.5.
        const bool wholeInt32 = entry.value == std::floor(entry.value) && entry.value >= double(INT32_MIN) &&
                                entry.value <= double(INT32_MAX);
        if (entry.type == descriptorTypeInteger && !wholeInt32)
            return std::nullopt;
        descriptor.push_back(entry);
    }
    return descriptor;
}

} // namespace filter_host
