// A test helper, not part of the product: makes the current Wine prefix trust a test CA.
//
//     lw_trust_root CERTFILE            adds the CA certificate (PEM or DER) to the machine's roots
//     lw_trust_root --remove CERTFILE   takes it out again
//
// Under Wine the system "Root" store ignores additions; a registry store opened on the machine's
// Root key is what the chain engine reads.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

bool ReadCertificate(const wchar_t* path, std::vector<BYTE>& der) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.find("-----BEGIN") == std::string::npos) {
        der.assign(bytes.begin(), bytes.end());
        return !der.empty();
    }
    DWORD size = 0;
    if (!CryptStringToBinaryA(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
        return false;
    der.resize(size);
    return CryptStringToBinaryA(bytes.data(), static_cast<DWORD>(bytes.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                &size, nullptr, nullptr) != FALSE;
}

int Fail(const char* what) {
    std::fprintf(stderr, "lw_trust_root: %s failed (error 0x%08lX)\n", what, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool remove = argc == 3 && std::wstring(argv[1]) == L"--remove";
    if (argc != 2 && !remove) {
        std::fprintf(stderr, "usage: lw_trust_root [--remove] CERTFILE\n");
        return 2;
    }
    std::vector<BYTE> der;
    if (!ReadCertificate(argv[argc - 1], der)) {
        std::fprintf(stderr, "lw_trust_root: cannot read a certificate from the file\n");
        return 2;
    }
    PCCERT_CONTEXT cert = CertCreateCertificateContext(kEncoding, der.data(), static_cast<DWORD>(der.size()));
    if (cert == nullptr) return Fail("CertCreateCertificateContext");

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\SystemCertificates\\Root", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        CertFreeCertificateContext(cert);
        return Fail("RegCreateKeyEx");
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key);
    int status = 0;
    const char* done = remove ? "removed" : "trusted";
    if (store == nullptr) {
        status = Fail("CertOpenStore");
    } else if (!remove) {
        if (!CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
            status = Fail("CertAddCertificateContextToStore");
    } else if (PCCERT_CONTEXT found =
                   CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_EXISTING, cert, nullptr)) {
        if (!CertDeleteCertificateFromStore(found)) status = Fail("CertDeleteCertificateFromStore");  // frees `found`
    } else {
        done = "was not trusted";
    }
    if (store != nullptr && !CertCloseStore(store, 0) && status == 0) status = Fail("CertCloseStore");
    RegCloseKey(key);
    CertFreeCertificateContext(cert);
    if (status == 0) std::printf("%s\n", done);
    return status;
}
