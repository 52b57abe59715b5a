// The cloud's import of a ZIP account export.
#include "migration/zip_import.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "migration/importer.h"
#include "migration/rows.h"
#include "migration/zip_export.h"
#include "store/documents.h"
#include "store/store.h"

namespace migration {
namespace {

using nlohmann::json;

// Being noreturn, it can end a branch without a return after it.
[[noreturn]] void invalid(const std::string& why) { throw ImportError("cloudmigration: invalid archive: " + why); }

// Discards the handle on every way out of ImportZip, exceptions included. Discarding suits an
// archive opened only for reading, as there is nothing to write back.
struct Archive {
  zip_t* z = nullptr;
  ~Archive() {
    if (z) zip_discard(z);
  }
};

// Lowercase like the exporter's digests, since the two are compared as plain strings.
std::string zipImportHex(const unsigned char* d, unsigned n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += {kHex[d[i] >> 4], kHex[d[i] & 15]};
  return out;
}

// Reads an entry to its end, never past the size its directory declares (a lying entry is a
// refused archive). keep: the bytes are returned; otherwise only hashed. Empty optional when the
// entry cannot be read (a broken entry).
struct EntryRead {
  bool ok = false;
  std::string bytes, sha256;
  std::uint64_t size = 0;
};
// A broken entry comes back with ok false and the caller decides what that means, while one longer
// than declared throws at once. The digest is made in both modes, which lets ImportZip compare two
// readings of a document.
EntryRead readEntry(zip_t* z, zip_uint64_t index, const std::string& name, std::uint64_t declared, bool keep) {
  EntryRead out;
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) return out;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  // declared comes from the archive, but ImportZip has already held it to the uncompressed limit
  // before any entry is read.
  if (keep) out.bytes.reserve(declared);
  std::string buf(1 << 16, '\0');
  bool broken = false;
  for (;;) {
    zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) {
      broken = true;
      break;
    }
    if (n == 0) break;
    out.size += std::uint64_t(n);
    // Tested before the piece is hashed or kept. With 10 bytes declared, a first read of 12 ends
    // the import. f has no owner object, so it is closed by hand before the throw.
    if (out.size > declared) {
      zip_fclose(f);
      invalid("entry " + name + " holds more than it declares");
    }
    EVP_DigestUpdate(md.get(), buf.data(), size_t(n));
    if (keep) out.bytes.append(buf.data(), size_t(n));
  }
  if (zip_fclose(f) != 0) broken = true;
  // Returns a fresh result so that no partial bytes or size leave the function.
  if (broken) return EntryRead{};
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int dn = 0;
  EVP_DigestFinal_ex(md.get(), d, &dn);
  out.sha256 = zipImportHex(d, dn);
  out.ok = true;
  return out;
}

// index is the entry's position in the libzip archive; size is what the directory claims, not what
// has been read.
struct Entry {
  zip_uint64_t index;
  std::string name;
  std::uint64_t size;
};

// The first occurrence of from in s replaced by to.
std::string replaceFirst(std::string s, const std::string& from, const std::string& to) {
  // An empty from is found at position 0 and would put to in front of the string, so it is
  // excluded.
  if (auto at = s.find(from); !from.empty() && at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

// Looks only at leading bytes. Input too short for a signature, empty input included, falls
// through to the general type.
std::string_view SniffContentType(std::string_view b) {
  if (b.starts_with("%PDF")) return "application/pdf";
  // The cast matters where char is signed: there the byte 0x89 is negative and would not equal
  // 0x89.
  if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0x89 && b.substr(1, 3) == "PNG") return "image/png";
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8)
    return "image/jpeg";
  return "application/octet-stream";
}

ZipImportResult ImportZip(store::Store& db, store::DocumentStore* docs, const ArchiveSource& archive,
                          const std::string& ownerID) {
  // A descriptor is used only with a size above 0; otherwise the in-memory bytes are the archive.
  const bool onDisk = archive.fd >= 0 && archive.size > 0;
  if ((onDisk ? archive.size : archive.bytes.size()) > kZipImportMaxBody)
    throw ImportError("cloudmigration: zip too large");
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = nullptr;
  if (onDisk) {
    // A descriptor of its own for the library's stream (which closes it); reads go by offset.
    int fd = ::fcntl(archive.fd, F_DUPFD_CLOEXEC, 0);
    FILE* fp = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!fp && fd >= 0) ::close(fd);
    if (!fp) throw std::runtime_error(std::string("cloudmigration: open upload: ") + std::strerror(errno));
    src = zip_source_filep_create(fp, archive.offset, zip_int64_t(archive.size), &zerr);
    if (!src) std::fclose(fp);
  } else {
    src = zip_source_buffer_create(archive.bytes.data(), archive.bytes.size(), 0, &zerr);
  }
  Archive a;
  // A successful open hands src to the archive. After a failed one src is still ours, so it is
  // freed below, once the error text has been copied out of zerr.
  if (src) a.z = zip_open_from_source(src, ZIP_RDONLY, &zerr);
  if (!a.z) {
    std::string why = zip_error_strerror(&zerr);
    if (src) zip_source_free(src);
    zip_error_fini(&zerr);
    throw ImportError("cloudmigration: open zip: " + why);
  }
  zip_error_fini(&zerr);

  // The directory: entry count, names, declared sizes.
  const zip_int64_t count = zip_get_num_entries(a.z, 0);
  if (count < 0 || std::uint64_t(count) > kZipImportMaxEntries)
    invalid("more than " + std::to_string(kZipImportMaxEntries) + " entries");
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The flags say which fields libzip filled in; name and size are both needed by the checks
    // that follow.
    if (zip_stat_index(a.z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      invalid("unreadable directory entry");
    std::string name = st.name;
    // Two dots are refused anywhere in a name, so "docs/a..b" fails as well as "../a".
    if (name.find("..") != std::string::npos || name.starts_with("/") || name.find('\\') != std::string::npos)
      invalid("unsafe entry name " + name);
    total += st.size;
    // The entry's own size is tested besides the sum because a huge size could wrap total round to
    // a small number. Two entries of 1.5 GiB and 1 GiB pass singly but fail together.
    if (st.size > kZipImportMaxUncompressed || total > kZipImportMaxUncompressed)
      invalid("more than 2 GiB uncompressed");
    entries.push_back({zip_uint64_t(i), std::move(name), st.size});
  }

  // The manifest.
  ZipImportResult r;
  r.newOwnerID = ownerID;
  json manifest;
  const Entry* manifestEntry = nullptr;
  for (const auto& e : entries)
    if (e.name == "manifest.json") {
      manifestEntry = &e;
      break;
    }
  if (manifestEntry) {
    auto m = readEntry(a.z, manifestEntry->index, manifestEntry->name, manifestEntry->size, true);
    if (!m.ok) throw ImportError("cloudmigration: open manifest: unreadable entry");
    // The false argument makes parse return a discarded value instead of throwing, so malformed
    // text can be reported as an ImportError.
    manifest = json::parse(m.bytes, nullptr, false);
    if (manifest.is_discarded()) throw ImportError("cloudmigration: decode manifest: malformed JSON");
  }
  // A missing or non-string member reads as an empty string, as does everything when there is no
  // manifest. The owner_id check below therefore also covers an absent manifest and one that is
  // not an object.
  auto text = [&](const char* k) {
    return manifest.is_object() && manifest.contains(k) && manifest[k].is_string() ? manifest[k].get<std::string>()
                                                                                   : "";
  };
  r.oldOwnerID = text("owner_id");
  if (r.oldOwnerID.empty()) invalid("missing manifest");
  r.ownerEmail = text("owner_email");
  r.ownerName = text("owner_name");
  std::map<std::string, std::pair<std::string, std::uint64_t>> hashes;  // key -> (sha256, size)
  // An item of the wrong shape, such as a size of -1, is ignored. Its document can still be stored
  // but does not count as verified.
  if (manifest.contains("doc_hashes") && manifest["doc_hashes"].is_object())
    for (const auto& [k, v] : manifest["doc_hashes"].items())
      if (v.is_object() && v.contains("sha256") && v["sha256"].is_string() && v.contains("size") &&
          v["size"].is_number_unsigned())
        hashes[k] = {v["sha256"].get<std::string>(), v["size"].get<std::uint64_t>()};
  if (manifest.contains("doc_missing") && manifest["doc_missing"].is_array())
    for (const auto& k : manifest["doc_missing"])
      if (k.is_string()) r.exportMissing.push_back(k.get<std::string>());

  // Table files and documents, each entry read to its end before anything is written.
  std::map<std::string, const Entry*> tableEntries, docEntries;
  for (const auto& e : entries) {
    // The prefix and suffix take 5 characters each, so more than 10 means a non-empty table name.
    // "data/owners.json" has 16 and gives the 6 from position 5, "owners".
    if (e.name.starts_with("data/") && e.name.ends_with(".json") && e.name.size() > 10)
      tableEntries[e.name.substr(5, e.name.size() - 10)] = &e;
    else if (e.name.starts_with("docs/") && e.name.size() > 5) docEntries[e.name.substr(5)] = &e;
  }
  std::map<std::string, std::string> tableText;
  // Going by the exporter's list ignores data entries for other tables. An unreadable table stops
  // the import, unlike an unreadable document.
  for (auto table : ExportTables()) {
    auto it = tableEntries.find(std::string(table));
    if (it == tableEntries.end()) continue;
    auto read = readEntry(a.z, it->second->index, it->second->name, it->second->size, true);
    if (!read.ok) throw ImportError("cloudmigration: read " + std::string(table) + ": unreadable entry");
    tableText[std::string(table)] = std::move(read.bytes);
  }
  std::map<std::string, EntryRead> docReads;  // readable documents: digest and size
  // This pass keeps only digest and size, so the documents are not all in memory together. An
  // unreadable one is noted and skipped later.
  for (const auto& [key, e] : docEntries) docReads[key] = readEntry(a.z, e->index, e->name, e->size, false);

  // The rows: one transaction for every table.
  std::vector<TableRows> tables;
  for (auto table : ExportTables()) {
    auto it = tableText.find(std::string(table));
    if (it == tableText.end()) continue;
    TableRows t{std::string(table), {}};
    try {
      // All tables are parsed before ImportRows is called, so malformed JSON in the last one still
      // stops the import before any row is written.
      t.rows = ArrayElements(it->second);
    } catch (const FormatError& e) {
      throw ImportError("cloudmigration: parse " + t.table + ": " + e.what());
    }
    tables.push_back(std::move(t));
  }
  ImportOptions opts;
  opts.requireOwnKeys = true;
  opts.ownerProfile = false;
  opts.keysFromOwner = r.oldOwnerID;
  // Rows go first: if this throws, no document has been stored. After it, a failed document is
  // counted and does not end the import.
  ImportStats stats = ImportRows(db, ownerID, tables, opts);
  for (const auto& t : tables) r.rowsImported.emplace_back(t.table, stats.Get(t.table));
  r.tablesImported = int(tables.size());

  // The documents, under the importing account's keys.
  if (docs) {
    for (const auto& [key, e] : docEntries) {
      // With old owner A1 and new owner B2, "A1/p.png" becomes "B2/p.png". A key that IsAccountKey
      // does not accept for the new owner is skipped.
      const std::string newKey = replaceFirst(key, r.oldOwnerID, ownerID);
      const auto& pre = docReads[key];
      if (!IsAccountKey(newKey, ownerID) || !pre.ok) {
        ++r.docsSkipped;
        continue;
      }
      auto h = hashes.find(key);
      // Digest and size must both match the manifest. A document the manifest does not list passes
      // on and is stored unverified.
      if (h != hashes.end() && (h->second.first != pre.sha256 || h->second.second != pre.size)) {
        r.docsCorrupt.push_back(key);
        continue;
      }
      // The second reading keeps the bytes, for one document at a time, and its digest must equal
      // that of the first.
      auto read = readEntry(a.z, e->index, e->name, e->size, true);
      if (!read.ok || read.sha256 != pre.sha256) {
        ++r.docsSkipped;
        continue;
      }
      try {
        docs->PutObject(newKey, SniffContentType(read.bytes), read.bytes);
      } catch (const std::exception&) {
        ++r.docsSkipped;
        continue;
      }
      ++r.docsUploaded;
      // Of five documents, one with a wrong digest and one unlisted, four are uploaded, three
      // verified and one is corrupt.
      if (h != hashes.end()) ++r.docsVerified;
    }
    // Finds documents the manifest gives a digest for but the archive has no entry for.
    for (const auto& [key, _] : hashes)
      if (!docEntries.count(key)) r.docsMissing.push_back(key);
  }
  return r;
}

std::string ZipImportSummary(const ZipImportResult& r) {
  // Turns an empty list into null, so a reader of the answer must expect null or an array.
  auto list = [](const std::vector<std::string>& v) { return v.empty() ? json(nullptr) : json(v); };
  json rows = json::object();
  for (const auto& [t, n] : r.rowsImported) rows[t] = n;
  // The plain json type sorts its members by name, whatever their order here. doc_integrity_ok
  // looks at the three lists only: docs_skipped does not affect it, while a document the exporter
  // reported missing makes it false.
  json out = {{"tables_imported", r.tablesImported},
              {"rows_imported", rows},
              {"docs_uploaded", r.docsUploaded},
              {"docs_skipped", r.docsSkipped},
              {"docs_verified", r.docsVerified},
              {"docs_corrupt", list(r.docsCorrupt)},
              {"docs_missing", list(r.docsMissing)},
              {"export_missing", list(r.exportMissing)},
              {"doc_integrity_ok", r.docsCorrupt.empty() && r.docsMissing.empty() && r.exportMissing.empty()},
              {"owner_email", r.ownerEmail},
              {"owner_name", r.ownerName}};
  return out.dump();
}

}  // namespace migration
