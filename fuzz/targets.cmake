# The fuzz targets, one line each: tb_fuzz(<name> SOURCES <files under src/ the target needs>).
# The harness is fuzz/<name>.cpp and its seed corpus fuzz/corpus/<name>/. This file is read twice:
# by fuzz/CMakeLists.txt (clang, which builds the targets) and by the main build (one CTest entry
# per target that fuzzes it for 30 seconds).
tb_fuzz(form_urlencoded SOURCES http/request.cpp http/url.cpp http/headers.cpp http/cookie.cpp)
tb_fuzz(multipart SOURCES http/request.cpp http/url.cpp http/headers.cpp http/cookie.cpp)
tb_fuzz(cookie SOURCES http/cookie.cpp)
tb_fuzz(sql_rewrite SOURCES store/rewrite.cpp)
tb_fuzz(money SOURCES model/money.cpp)
tb_fuzz(dates SOURCES model/dates.cpp rent/periods.cpp)
tb_fuzz(http_request SOURCES http/request.cpp http/url.cpp http/headers.cpp http/cookie.cpp)
