# Every build-time setting of the application lives here. They feed the generated
# header build_config.h (host) and Vite's defines (page), so both halves agree.
set(KAVRIN_IDENTIFIER "app.kavrin.kavrin" CACHE STRING "Application identifier (names the data folder)")
set(KAVRIN_PUBLISHER "Kavrin Software" CACHE STRING "Publisher's name")
set(KAVRIN_UPDATE_HOST "kavrin.app" CACHE STRING "Host of the publisher's update site (https only)")
set(KAVRIN_WEBSITE "https://kavrin.app" CACHE STRING "The product's web address")
set(KAVRIN_GOOGLE_ACCOUNT_HOST "accounts.google.com" CACHE STRING "Cloud drive sign-in page host (opened in the browser)")
set(KAVRIN_GOOGLE_TOKEN_HOST "oauth2.googleapis.com" CACHE STRING "Cloud drive OAuth token host")
set(KAVRIN_GOOGLE_API_HOST "www.googleapis.com" CACHE STRING "Cloud drive API host")
set(KAVRIN_GOOGLE_CLIENT_ID "" CACHE STRING "Cloud sign-in client id (empty: cloud option off)")
set(KAVRIN_GOOGLE_CLIENT_SECRET "" CACHE STRING "Cloud sign-in client secret (never committed)")
set(KAVRIN_UPDATE_PUBKEY "" CACHE STRING "Update-signature public key: base64 of the minisign public-key file")
set(KAVRIN_MODEL_URL "" CACHE STRING "Address of the speech model's pinned revision (empty: no download)")
set(KAVRIN_MODEL_SHA256 "" CACHE STRING "SHA-256 of the speech model file, 64 hex digits")
option(KAVRIN_TEST_BUILD "Build for tests: allows automation and test-only hooks" OFF)

configure_file(${CMAKE_SOURCE_DIR}/src/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
