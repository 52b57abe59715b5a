// Stored files (documents, generated PDFs, photos, logos): the interface that the local documents
// folder of the self-hosted edition and the object storage of the cloud edition both implement.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace store {

// A failure of a document store. Messages are "component: step: cause".
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// GetObject of a key under which nothing is stored.
class DocumentNotFound : public DocumentError {
 public:
  using DocumentError::DocumentError;
};

// Keys are texts with "/" between segments; a document's key is ObjectKey's.
class DocumentStore {
 public:
  virtual ~DocumentStore() = default;

  // Removes the object.
  virtual void Delete(std::string_view key) = 0;
  // The whole object. Throws DocumentNotFound when nothing is stored under the key.
  virtual std::string GetObject(std::string_view key) = 0;
  // The object handed to `piece` in pieces as it is read (each at most 64 KiB where the store reads
  // in pieces), so a large one is never held whole. Throws as GetObject, DocumentNotFound before any
  // piece; an exception `piece` or `length` throws ends the read and is thrown on. A store that
  // cannot read in pieces hands the whole object at once. `length`, when given, is told the
  // object's length in bytes once, before its first piece (an empty object's too), where the store
  // knows it before reading; a read that then ends at another length fails.
  virtual void ReadObject(std::string_view key, const std::function<void(std::uint64_t)>& length,
                          const std::function<void(std::string_view)>& piece) {
    const std::string whole = GetObject(key);
    if (length) length(whole.size());
    piece(whole);
  }
  void ReadObject(std::string_view key, const std::function<void(std::string_view)>& piece) {
    ReadObject(key, {}, piece);
  }
  // A time-limited link that downloads the object as an attachment named fileName.
  virtual std::string PresignGet(std::string_view key, std::string_view fileName) = 0;
  // A time-limited link that shows the object in the browser.
  virtual std::string PresignGetInline(std::string_view key, std::string_view fileName) = 0;
  // A time-limited link to which the browser uploads the object.
  virtual std::string PresignPut(std::string_view key, std::string_view contentType) = 0;
  // Stores the object, replacing any object under that key.
  virtual void PutObject(std::string_view key, std::string_view contentType, std::string_view data) = 0;
  // Protects the object from deletion or change until the given time; a store without such
  // protection accepts the call and does nothing.
  virtual void SetRetention(std::string_view key, std::chrono::system_clock::time_point until) = 0;
  // Removes what a write cut short left behind (a store whose writes are all-or-nothing has
  // none) when it was begun before the given time; returns how many were removed.
  virtual int RemovePartialWrites(std::chrono::system_clock::time_point) { return 0; }
};

// A stored document's key: the owner id, "/docs/", the document id, "/" and the file name.
inline std::string ObjectKey(std::string_view ownerID, std::string_view documentID, std::string_view fileName) {
  std::string k;
  k.reserve(ownerID.size() + documentID.size() + fileName.size() + 7);
  k.append(ownerID).append("/docs/").append(documentID).append("/").append(fileName);
  return k;
}

}  // namespace store
