// The file server over the files carried in the executable.
#pragma once
#include <string_view>

#include "http/router.h"

namespace server {

// Answers the embedded file `name`: Content-Type from the extension, an ETag with If-None-Match,
// a single byte range (Range, If-Range); "" lists the files; an unknown name answers 404
// "404 page not found".
void serveEmbedded(http::Request& req, http::Response& res, std::string_view name);

// The route handler of /static/*: the file named by the path after "/static/".
void staticFile(http::Request& req, http::Response& res);

// Sets Cache-Control "public, max-age=31536000, immutable" (before the lookup, so a not-found
// answer carries it too) and calls the file handler.
http::HandlerFunc cachedStatic(http::HandlerFunc fileHandler);

// An embedded file at a fixed path with its own type and cache lifetime; 404 "404 page not found"
// when the build carries no such file.
http::HandlerFunc embeddedFile(std::string_view name, std::string_view contentType, std::string_view cacheControl);

// The Content-Type for a file name.
std::string_view contentTypeFor(std::string_view name);

}  // namespace server
