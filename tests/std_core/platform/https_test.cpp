// The HTTPS layer against a TLS server on 127.0.0.1 started by each test, with a certificate
// authority and server certificates made here with OpenSSL, so that nothing reaches the network
// and verification stays on exactly as in production.
#include "std_core/platform/https.h"
#include "std_core/platform/https_p.h"

#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Lets unique_ptr release OpenSSL objects through their own free functions, as plain delete would
// be wrong for them.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key newKey() {
    return Key(EVP_EC_gen("P-256"));
}

// The value text is parsed according to nid, with issuer and cert as context; a self-signed
// certificate passes itself as both. The ASSERT leaves only this function, so makeCert carries on
// after a failure.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr) << value;
    // X509_add_ext stores a copy at the end of the list, which is why the local extension is still
    // freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for subjectName signed by issuerKey (itself when issuer is null), valid from a
// minute ago for a day; altNames is the subjectAltName text or null for a CA.
Cert makeCert(const char* subjectName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
              const char* altNames, long serial) {
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    // This pointer belongs to cert and must not be freed. The name is filled in before the issuer
    // is set, because a self-signed certificate copies it as its issuer name.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(subjectName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    if (altNames) {
        addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

bool writeCertPem(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = PEM_write_X509(file, cert) == 1;
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // it also reports errors from flushing the buffer.
    return std::fclose(file) == 0 && ok;
}

// The test's certificate authority, written to a CA file, and the server identities it or a
// stranger signs.
struct Certificates {
    // Members are initialised in declaration order and later ones use earlier ones: the folder
    // before the file path, each key before the certificates it signs, each authority before the
    // certificates it issues.
    TempFolder folder;
    std::string caFile = folder.file("ca.pem");
    Key caKey = newKey();
    Cert ca = makeCert("Strenna Test CA", caKey.get(), nullptr, nullptr, nullptr, 1);
    Key serverKey = newKey();
    Cert trusted = makeCert("127.0.0.1", serverKey.get(), ca.get(), caKey.get(), "IP:127.0.0.1", 2);
    // Signed by the same authority as trusted, so only the check of the host name can reject it.
    Cert otherName =
        makeCert("other.example", serverKey.get(), ca.get(), caKey.get(), "DNS:other.example", 3);
    Key strangerKey = newKey();
    Cert strangerCa = makeCert("Stranger CA", strangerKey.get(), nullptr, nullptr, nullptr, 4);
    // Carries the right address but comes from an authority that is not in the CA file, so only
    // the issuer check can reject it.
    Cert untrusted = makeCert("127.0.0.1", serverKey.get(), strangerCa.get(), strangerKey.get(),
                              "IP:127.0.0.1", 5);

    Certificates() { EXPECT_TRUE(writeCertPem(caFile, ca.get())); }
};

// Built on first use and shared by the tests that follow, so keys and certificates are made once
// per process.
const Certificates& certificates() {
    static const Certificates certs;
    return certs;
}

// A TLS server on an ephemeral port of 127.0.0.1 presenting one certificate. "/stall" holds its
// answer until the test releases it.
class LocalServer {
public:
    // All server certificates share serverKey, so one key fits whichever of them is passed in. The
    // port is bound before the thread starts, so it can be read as soon as the constructor
    // returns.
    explicit LocalServer(X509* cert) : server(cert, certificates().serverKey.get()) {
        server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // Handlers run on the server's threads while the test reads lastPath. The lock
                // ends with this block because "/stall" takes the same mutex again, and std::mutex
                // is not recursive.
                std::lock_guard<std::mutex> lock(mutex);
                lastPath = request.path;
            }
            if (request.path == "/missing") {
                response.status = 404;
                response.set_content("not here", "text/plain");
            } else if (request.path == "/big") {
                // One byte above the cap, while "/limit" below sends exactly the cap and must
                // still succeed.
                response.set_content(std::string(kMaxHttpsBodyBytes + 1, 'x'), "text/plain");
            } else if (request.path == "/limit") {
                response.set_content(std::string(kMaxHttpsBodyBytes, 'y'), "text/plain");
            } else if (request.path == "/stall") {
                std::unique_lock<std::mutex> lock(mutex);
                // Waiting gives up the mutex, so path() can still see "/stall" meanwhile. The
                // predicate also covers a release that came before the wait.
                releaseStall.wait(lock, [this] { return released; });
                response.set_content("late", "text/plain");
            } else {
                response.set_content("body of " + request.path, "text/plain");
            }
        });
        port = server.bind_to_any_port("127.0.0.1");
        listener = std::thread([this] { server.listen_after_bind(); });
    }
    // Stalled handlers are released before the join, since a handler still waiting would keep the
    // listener thread from finishing.
    ~LocalServer() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        releaseStall.notify_all();
        // stop() is only heard once the accept loop runs.
        while (!server.is_running()) std::this_thread::yield();
        server.stop();
        listener.join();
    }
    std::string path() {
        std::lock_guard<std::mutex> lock(mutex);
        return lastPath;
    }

    httplib::SSLServer server;
    int port = 0;

private:
    std::thread listener;
    std::mutex mutex;
    std::condition_variable releaseStall;
    bool released = false;
    std::string lastPath;
};

class HttpsLocal : public ::testing::Test {
protected:
    // The test addresses name no port, so the override sends them to this server's port and makes
    // the test authority the trusted one.
    void use(const LocalServer& server, long readTimeoutSeconds = 5) {
        ASSERT_GT(server.port, 0);
        setHttpsTransportForTests({server.port, certificates().caFile, readTimeoutSeconds});
    }
    // The transport setting outlives a single test, so the default is restored even when an
    // assertion ended the test early.
    void TearDown() override { setHttpsTransportForTests(HttpsTransport{}); }
};

TEST(HttpsUrl, SplitsHostAndPathAfterEitherPrefix) {
    struct Case {
        const char* url;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        {"https://h", "h", "/"},
        {"https://h/", "h", "/"},
        {"https://h/a/b", "h", "/a/b"},
        {"http://h/a?x=1", "h", "/a?x=1"},
        {"h/p", "h", "/p"},
        {"https://http://h/q", "h", "/q"},
        {"", "", "/"},
    };
    for (const Case& c : cases) {
        const HttpsTarget target = splitHttpsUrl(c.url);
        EXPECT_EQ(target.host, c.host) << c.url;
        EXPECT_EQ(target.path, c.path) << c.url;
    }
}

TEST_F(HttpsLocal, TrustedServerGivesTheBodyOfTheRequestedPathAlsoForHttpAddresses) {
    LocalServer server(certificates().trusted.get());
    use(server);
    struct Case {
        const char* url;
        const char* path;
    };
    // The server speaks only TLS, so the http address can succeed only if the request goes out
    // over HTTPS.
    const Case cases[] = {{"https://127.0.0.1", "/"},
                          {"https://127.0.0.1/a/b", "/a/b"},
                          {"http://127.0.0.1/plain", "/plain"},
                          {"https://127.0.0.1/limit", "/limit"}};
    for (const Case& c : cases) {
        int status = NETWORK_OK;
        const std::string body = httpsGet(c.url, &status, 5);
        EXPECT_EQ(status, NETWORK_OK) << c.url;
        EXPECT_EQ(server.path(), c.path) << c.url;
        if (std::string(c.path) == "/limit")
            EXPECT_EQ(body, std::string(kMaxHttpsBodyBytes, 'y'));
        else
            EXPECT_EQ(body, std::string("body of ") + c.path) << c.url;
    }
}

TEST_F(HttpsLocal, FailuresGiveAnEmptyBodyAndStatusOne) {
    struct Case {
        const char* what;
        X509* cert;
        const char* url;
    };
    const Certificates& certs = certificates();
    const Case cases[] = {
        {"404", certs.trusted.get(), "https://127.0.0.1/missing"},
        {"body above the cap", certs.trusted.get(), "https://127.0.0.1/big"},
        {"untrusted issuer", certs.untrusted.get(), "https://127.0.0.1/"},
        {"certificate for another name", certs.otherName.get(), "https://127.0.0.1/"},
        {"empty host", certs.trusted.get(), "https:///path"},
    };
    for (const Case& c : cases) {
        // A server presents a single certificate, so each case starts its own.
        LocalServer server(c.cert);
        use(server);
        // Starts as the opposite of the expected result, so the check passes only if the call
        // writes the status.
        int status = NETWORK_OK;
        EXPECT_EQ(httpsGet(c.url, &status, 5), "") << c.what;
        EXPECT_EQ(status, NETWORK_FAILED) << c.what;
        // The status pointer is optional; the same failure must also work with null.
        EXPECT_EQ(httpsGet(c.url, nullptr, 5), "") << c.what;
    }
}

TEST_F(HttpsLocal, NothingListeningFails) {
    int port;
    {
        // Lives just long enough to be given a port. Its destructor closes the listener, so the
        // request below finds nobody on that port.
        LocalServer gone(certificates().trusted.get());
        port = gone.port;
    }
    setHttpsTransportForTests({port, certificates().caFile, 5});
    int status = NETWORK_OK;
    EXPECT_EQ(httpsGet("https://127.0.0.1/", &status, 5), "");
    EXPECT_EQ(status, NETWORK_FAILED);
}

TEST_F(HttpsLocal, StalledServerFailsWithinTheReadTimeOut) {
    LocalServer server(certificates().trusted.get());
    // The bound of 4 seconds below lies under the default of 5, so a read time-out of 1 that was
    // ignored would show.
    use(server, 1);
    const Clock::time_point start = Clock::now();
    int status = NETWORK_OK;
    EXPECT_EQ(httpsGet("https://127.0.0.1/stall", &status, 5), "");
    EXPECT_EQ(status, NETWORK_FAILED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

TEST_F(HttpsLocal, AsyncRequestCallsBackOnItsOwnThread) {
    LocalServer server(certificates().trusted.get());
    use(server);
    struct Answer {
        std::string body;
        QMNetworkStatus status;
        std::thread::id thread;
    };
    for (const char* path : {"/ok", "/missing"}) {
        // Declared before request, so the handle is destroyed first and the callback's reference
        // to the promise stays valid for as long as the request can run.
        std::promise<Answer> promise;
        std::future<Answer> answer = promise.get_future();
        std::unique_ptr<HttpsRequest> request =
            httpsGetAsync(std::string("https://127.0.0.1") + path,
                          [&promise](const std::string& body, QMNetworkStatus status) {
                              promise.set_value({body, status, std::this_thread::get_id()});
                          });
        // Bounded, because get() would block forever if the callback never came.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const Answer got = answer.get();
        EXPECT_NE(got.thread, std::this_thread::get_id());
        if (std::string(path) == "/ok") {
            EXPECT_EQ(got.body, "body of /ok");
            EXPECT_EQ(got.status, NETWORK_OK);
        } else {
            EXPECT_EQ(got.body, "");
            EXPECT_EQ(got.status, NETWORK_FAILED);
        }
    }
}

TEST_F(HttpsLocal, DroppingTheHandleBreaksAStalledRequestWithoutCallingBack) {
    LocalServer server(certificates().trusted.get());
    // With a read time-out of 60 seconds, only dropping the handle can end the request within the
    // 3 seconds allowed below.
    use(server, 60);
    std::atomic<bool> called{false};
    std::unique_ptr<HttpsRequest> request =
        httpsGetAsync("https://127.0.0.1/stall",
                      [&called](const std::string&, QMNetworkStatus) { called = true; });
    // Wait until the server holds the request, so the stop has a blocked read to break.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (server.path() != "/stall" && Clock::now() < deadline) std::this_thread::yield();
    // The loop above also ends at its deadline, so this tells a request that arrived from one that
    // never did.
    ASSERT_EQ(server.path(), "/stall");
    const Clock::time_point start = Clock::now();
    request.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(called);
}

TEST_F(HttpsLocal, DroppingTheHandleAtOnceReturnsAndNeverCallsBack) {
    LocalServer server(certificates().trusted.get());
    use(server, 60);
    std::atomic<bool> called{false};
    const Clock::time_point start = Clock::now();
    // The returned handle is not kept, so it is destroyed at the end of this statement. The drop
    // can therefore land at any stage, even before the server has seen the request.
    httpsGetAsync("https://127.0.0.1/stall",
                  [&called](const std::string&, QMNetworkStatus) { called = true; });
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(7));
    EXPECT_FALSE(called);
}

} // namespace
