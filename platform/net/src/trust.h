#pragma once
// The trusted authorities of the HTTPS handshakes, shared (trust.cpp).
#include <string>

typedef struct x509_store_st X509_STORE;

namespace net {

// The authorities of the PEM file and the hashed folder (empty for none),
// read when first asked for or when the file changed since; a reference of
// the caller's own (X509_STORE_free), null when the file cannot be read.
X509_STORE* trusted_store(const std::string& file, const std::string& folder);

}  // namespace net
