# Front-end assets of the pages, for the static files folder (src/static includes this file):
#   TB_FRONTEND_OWN    our own scripts under assets/static/ (served as they are)
#   TB_FRONTEND_BUILT  files this file's commands make in TB_STATIC_DIR: the Tailwind build and
#                      the vendor files from node_modules (package.json pins them; scripts/setup
#                      installs them with `npm ci`).
# The Tailwind build reads the class names in our C++ sources and scripts (tailwind.config.js),
# so it is made again whenever one of them changes.
if(NOT TB_STATIC_DIR)
  message(FATAL_ERROR "frontend.cmake: TB_STATIC_DIR is not set")
endif()

set(TB_FRONTEND_OWN actions.js antispam.js applicant.js applicant-profile.js bank-callback.js base.js contact.js dashboard.js dictate.js documents.js esign.js form-guard.js google-onetap.js help-page.js help-video.js image-resize.js inspections.js crm.js letters.js listing-pack.js maintenance-form.js property-form.js reset-password.js register.js settings.js shell-head.js search-picker.js tradie-form.js
    shell.js overlord.js)
# The neighbourhood explorer's address box.
list(APPEND TB_FRONTEND_OWN neighbourhood.js)
# The applicant list's invite panel and its address check.
list(APPEND TB_FRONTEND_OWN applicant-invite.js)
# The applicant's applications page: agency warning, listing look-up, confirmed withdrawals.
list(APPEND TB_FRONTEND_OWN applicant-applications.js)
# The property-manager directory's enquiry modal.
list(APPEND TB_FRONTEND_OWN pm-directory.js)
# The blog article page: audience survey, copy link; read-depth beacons (cloud edition).
list(APPEND TB_FRONTEND_OWN blog.js blog-beacon.js)

set(_nm ${PROJECT_SOURCE_DIR}/node_modules)
if(NOT EXISTS ${_nm}/.bin/tailwindcss)
  message(WARNING "node_modules is missing: run scripts/setup (npm ci) before building the static files")
endif()

file(GLOB_RECURSE _tw_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/assets/static/*.js)
add_custom_command(OUTPUT ${TB_STATIC_DIR}/tailwind.min.css
  COMMAND ${_nm}/.bin/tailwindcss --config ${PROJECT_SOURCE_DIR}/tailwind.config.js
          --input ${PROJECT_SOURCE_DIR}/assets/css/app.css --output ${TB_STATIC_DIR}/tailwind.min.css --minify
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/tailwind.config.js ${PROJECT_SOURCE_DIR}/assets/css/app.css
          ${PROJECT_SOURCE_DIR}/package-lock.json ${_tw_sources}
  COMMENT "Building tailwind.min.css"
  VERBATIM)
set(TB_FRONTEND_BUILT tailwind.min.css)

# Vendor files copied as shipped: <name in /static/> <path under node_modules>. Each is pinned in
# package.json; qrcode-generator (MIT licence, Kazuhiko Arase) draws the second factor's set-up QR code.
set(_vendor
  htmx.min.js htmx.org/dist/htmx.min.js
  chart.umd.js chart.js/dist/chart.umd.js
  html2canvas.min.js html2canvas/dist/html2canvas.min.js
  leaflet.js leaflet/dist/leaflet.js
  qrcode.js qrcode-generator/dist/qrcode.js
  leaflet-layers.png leaflet/dist/images/layers.png
  leaflet-layers-2x.png leaflet/dist/images/layers-2x.png
  leaflet-marker-icon.png leaflet/dist/images/marker-icon.png
  leaflet-marker-icon-2x.png leaflet/dist/images/marker-icon-2x.png
  leaflet-marker-shadow.png leaflet/dist/images/marker-shadow.png)
while(_vendor)
  list(POP_FRONT _vendor _name _from)
  add_custom_command(OUTPUT ${TB_STATIC_DIR}/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy ${_nm}/${_from} ${TB_STATIC_DIR}/${_name}
    DEPENDS ${PROJECT_SOURCE_DIR}/package-lock.json
    VERBATIM)
  list(APPEND TB_FRONTEND_BUILT ${_name})
endwhile()

# /static/ is flat, so Leaflet's images/x.png become leaflet-x.png; Leaflet finds its marker
# images from the stylesheet's address, which then reads /static/leaflet-marker-icon.png.
add_custom_command(OUTPUT ${TB_STATIC_DIR}/leaflet.css
  COMMAND ${CMAKE_COMMAND} -DIN=${_nm}/leaflet/dist/leaflet.css -DOUT=${TB_STATIC_DIR}/leaflet.css
          -P ${PROJECT_SOURCE_DIR}/cmake/leaflet_css.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/package-lock.json ${PROJECT_SOURCE_DIR}/cmake/leaflet_css.cmake
  VERBATIM)
list(APPEND TB_FRONTEND_BUILT leaflet.css)
