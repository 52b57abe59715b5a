// The integrity manifest of a migration export: per table a row count and a SHA-256 over the rows'
// exact bytes (each prefixed by its length), a total over the canonical text of that list, and an
// Ed25519 signature over the canonical text and the total. The receiver rebuilds the digests from
// the rows it received and refuses any difference.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace migration {

// One table of a document: its name and each row's bytes exactly as they stand in the document.
struct Table {
  std::string Name;
  std::vector<std::string_view> Rows;
};

struct TableDigest {
  std::string Name;
  std::int64_t Count = 0;
  std::string SHA256;
};

struct Manifest {
  std::int64_t Version = 0;
  std::string Source;
  std::vector<TableDigest> Tables;
  std::string Total;
};

// Every verification failure; its message starts "migration integrity check failed: ".
class IntegrityError : public std::runtime_error {
 public:
  explicit IntegrityError(const std::string& detail)
      : std::runtime_error("migration integrity check failed: " + detail) {}
};

// The table hash: SHA-256 over, for each row in order, its length (8 bytes, big-endian) and bytes.
std::string hashTable(const std::vector<std::string_view>& rows);
// One digest per table in the given order, and the total over the canonical text.
Manifest BuildManifest(std::int64_t version, std::string_view source, const std::vector<Table>& tables);
// "migsig/1\nv=<version>\ns=<source>\n" then "t=<name>;n=<count>;h=<hash>\n" per table.
std::string canonicalNoTotal(const Manifest& m);
// What is signed: the canonical text followed by "total=" and the total, no line feed.
std::string signedMessage(const Manifest& m);
// Whether sigBase64 (standard base64, padded) is an Ed25519 signature by the 32-byte key over the
// manifest's signed message. Never throws.
bool Verify(std::string_view pubKey, std::string_view sigBase64, const Manifest& m);
// Checks the claimed manifest and signature against the rows received; throws IntegrityError at the
// first difference (signature, table set, order, counts, hashes, total).
void VerifyAgainst(std::string_view pubKey, std::string_view sigBase64, const std::vector<Table>& actual,
                   const Manifest& claimed);

}  // namespace migration
