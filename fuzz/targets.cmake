# The fuzz targets, one line each: tb_fuzz(<name> SOURCES <files under src/ the target needs>).
# The harness is fuzz/<name>.cpp and its seed corpus fuzz/corpus/<name>/. This file is read twice:
# by fuzz/CMakeLists.txt (clang, which builds the targets) and by the main build (one CTest entry
# per target that fuzzes it for 30 seconds).
tb_fuzz(form_urlencoded SOURCES http/request.cpp http/body_file.cpp http/url.cpp http/headers.cpp http/cookie.cpp)
tb_fuzz(multipart SOURCES http/request.cpp http/body_file.cpp http/url.cpp http/headers.cpp http/cookie.cpp)
tb_fuzz(cookie SOURCES http/cookie.cpp)
tb_fuzz(sql_rewrite SOURCES store/rewrite.cpp)
tb_fuzz(money SOURCES model/money.cpp)
tb_fuzz(dates SOURCES model/dates.cpp rent/periods.cpp)
tb_fuzz(http_request SOURCES http/request.cpp http/body_file.cpp http/url.cpp http/headers.cpp http/cookie.cpp)
tb_fuzz(csvimport SOURCES csvimport/reader.cpp csvimport/csvimport.cpp csvimport/template.cpp model/money.cpp runtime/sha256.cpp)
if(TARGET fuzz_csvimport)
  find_package(OpenSSL REQUIRED)
  target_link_libraries(fuzz_csvimport PRIVATE OpenSSL::Crypto)
endif()
tb_fuzz(mime SOURCES imap/parse.cpp runtime/log.cpp runtime/clock.cpp)
if(TARGET fuzz_mime)
  # The parser reads MIME through GMime 3 (not instrumented; the harness and our code are).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FUZZ_GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
  target_link_libraries(fuzz_mime PRIVATE PkgConfig::FUZZ_GMIME)
  target_link_libraries(src_imap_parse_cpp PRIVATE PkgConfig::FUZZ_GMIME)
endif()
