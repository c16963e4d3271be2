// The program's only network access: a verified HTTPS GET of one address, blocking or on a
// background thread that its handle owns, so that no request outlives the one who asked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

enum QMNetworkStatus {
    NETWORK_OK = 0,     // status 200 received
    NETWORK_FAILED = 1, // no answer, a TLS failure, a time-out, another status or a body too big
};

// What an address asks for: the host (port 443 always) and the path on it.
struct HttpsTarget {
    std::string host;
    std::string path;
};

// Drops a leading "https://" and then a leading "http://" (still fetched over TLS); the host is
// the text up to the first '/', the path "/" followed by the rest.
HttpsTarget splitHttpsUrl(const std::string& url);

// Bodies above this are failures; the answers this program reads are a few lines.
inline constexpr std::size_t kMaxHttpsBodyBytes = 64 * 1024;

// Blocks until the answer, a failure or a time-out. The server certificate and host name are
// verified against the system's certificate store; there is no unverified fallback. The body on
// status 200, else "" with *status := NETWORK_FAILED when status is given (untouched on success).
std::string httpsGet(const std::string& url, int* status, long connectionTimeoutSeconds);

// A request running on its own thread. Destroying the handle stops the request (breaking a
// blocked connection or read) and joins the thread; a stopped request never calls back.
class HttpsRequest {
public:
    ~HttpsRequest();
    HttpsRequest(const HttpsRequest&) = delete;
    HttpsRequest& operator=(const HttpsRequest&) = delete;

    struct State;

private:
    friend std::unique_ptr<HttpsRequest>
    httpsGetAsync(std::string url,
                  std::function<void(const std::string& body, QMNetworkStatus status)> callback);
    HttpsRequest();

    std::unique_ptr<State> state;
    std::thread thread;
};

// Starts httpsGet(url, ..., 5) on a new thread and returns at once. The callback runs on that
// thread, once, unless the handle is destroyed first; work for widgets goes through
// runOnGuiThread.
std::unique_ptr<HttpsRequest>
httpsGetAsync(std::string url,
              std::function<void(const std::string& body, QMNetworkStatus status)> callback);
