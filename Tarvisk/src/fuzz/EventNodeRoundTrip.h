// The shared body of the event-node record fuzzers: a record that reads must
// write one that reads back to the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

namespace fuzz_support {

// The bytes write(object, writer) puts out.
template <class Object, class Write>
std::string bytesOf(const Object& object, Write write) {
    ByteWriter writer;
    write(object, writer);
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}

// Reads the input into a fresh object from make(); when it reads, the bytes it writes must read into another
// fresh object that writes the same bytes. Input that writes nothing has nothing to read back.
template <class Make, class Read, class Write>
int roundTripBytes(const uint8_t* data, size_t size, Make make, Read read, Write write) {
    if (size > 0x7FFFFFFF) return 0;
    auto first = make();
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    if (!read(first, reader)) return 0;
    const std::string written = bytesOf(first, write);
    if (written.empty()) return 0;
    auto copy = make();
    ByteReader again(reinterpret_cast<const uint8_t*>(written.data()), static_cast<uint32_t>(written.size()), false);
    check(read(copy, again) && bytesOf(copy, write) == written);
    return 0;
}

// Reads a node from the input; when it reads, writes it, reads the copy back
// and hands both to sameValues, which checks that they agree.
template <class Node, class SameValues>
int roundTripEventNode(const uint8_t* data, size_t size, SameValues sameValues) {
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    Node node;
    if (!node.onDeserializeEvent(reader)) return 0;
    ByteWriter writer;
    check(node.onSerializeEvent(writer));
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    Node back;
    check(back.onDeserializeEvent(again));
    sameValues(node, back);
    return 0;
}
// The bytes a node's own record writes; a trigger writes its type record.
template <class Node>
std::string ownRecord(Node& node) {
    ByteWriter writer;
    if constexpr (requires { node.onSerializeTrigger(writer); }) {
        check(node.onSerializeTrigger(writer));
    } else {
        check(node.onSerializeEvent(writer));
    }
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}

template <class Node>
bool readOwnRecord(Node& node, ByteReader& reader) {
    if constexpr (requires { node.onDeserializeTrigger(reader); }) {
        return node.onDeserializeTrigger(reader);
    } else {
        return node.onDeserializeEvent(reader);
    }
}

// Reads a node of an event-graph type (an event or a trigger) from the input; when it reads, its record must read
// back into a fresh node that writes the very same bytes.
template <class Node>
int roundTripOwnRecord(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    Node node;
    if (!readOwnRecord(node, reader)) return 0;
    const std::string first = ownRecord(node);
    ByteReader again(first.data(), static_cast<uint32_t>(first.size()), false);
    Node back;
    check(readOwnRecord(back, again));
    check(ownRecord(back) == first);
    return 0;
}
}  // namespace fuzz_support
