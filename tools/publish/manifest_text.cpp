/*
 * Builds the manifest's JSON by appending to a single string, without a JSON library or any white
 * space. manifest_text writes the names and the pack list, then passes the same string to
 * append_chunks and append_files. Chunks and files become arrays without member names, so the
 * position of a value is its only label and the order here must match what the reader expects.
 * Equal manifests give equal bytes.
 */
#include "publish/manifest_text.h"

#include <cstdio>

namespace corvane::publish {
namespace {

// Escapes as a JSON writer does: the quote, the backslash and control
// characters; every other byte stays as it is.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_number(std::string& out, std::uint64_t value) {
  out += std::to_string(value);
}

void append_digest(std::string& out, const crypto::Sha256Digest& digest) {
  out += '"';
  out += crypto::to_hex(digest);
  out += '"';
}

void append_chunks(std::string& out, const update::GameManifest& m) {
  out += "\"chunks\":[";
  for (std::size_t i = 0; i < m.chunks.size(); ++i) {
    const update::Chunk& c = m.chunks[i];
    out += i ? ",[" : "[";
    append_digest(out, c.sha256);
    // A chunk's row is [digest,size,pack,offset,length]. The pack number is widened because a
    // braced list needs one element type.
    for (const std::uint64_t value : {c.size, std::uint64_t{c.pack}, c.offset, c.length}) {
      out += ',';
      append_number(out, value);
    }
    out += ']';
  }
  out += ']';
}

void append_files(std::string& out, const update::GameManifest& m) {
  out += "\"files\":[";
  for (std::size_t i = 0; i < m.files.size(); ++i) {
    const update::GameFile& f = m.files[i];
    out += i ? ",[" : "[";
    append_string(out, f.path);
    out += ',';
    append_number(out, f.size);
    out += ',';
    append_digest(out, f.sha256);
    out += ",[";
    // A file without chunks still gets its list, written as [].
    for (std::size_t k = 0; k < f.chunks.size(); ++k) {
      if (k) out += ',';
      append_number(out, f.chunks[k]);
    }
    out += "]]";
  }
  out += ']';
}

}  // namespace

std::string manifest_text(const update::GameManifest& m) {
  std::string out = "{\"format\":1";
  // These keys are written unescaped and must stay plain words; the values go through
  // append_string.
  const std::pair<const char*, const std::string*> names[] = {{"game", &m.game},
                                                              {"edition", &m.edition},
                                                              {"label", &m.label},
                                                              {"variant", &m.variant},
                                                              {"exe", &m.exe}};
  for (const auto& [name, value] : names) {
    out += ",\"";
    out += name;
    out += "\":";
    append_string(out, *value);
  }
  out += ",\"packs\":[";
  for (std::size_t i = 0; i < m.packs.size(); ++i) {
    if (i) out += ',';
    append_string(out, m.packs[i]);
  }
  out += "],";
  append_chunks(out, m);
  out += ',';
  append_files(out, m);
  out += '}';
  return out;
}

}  // namespace corvane::publish
