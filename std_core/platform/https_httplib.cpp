// HTTPS on cpp-httplib with OpenSSL: an SSLClient per request, verification always on, the
// body capped while it arrives, and a handle that can break a blocked request from outside.
#include "std_core/platform/https.h"
#include "std_core/platform/https_p.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

// Shared by the request thread and the handle's destructor, with every access to the flags and the
// client pointer made under the mutex. The handle owns it and joins the thread before releasing
// it, so the thread's raw pointer stays valid.
struct HttpsRequest::State {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    httplib::SSLClient* client = nullptr; // while the request thread is inside a GET
    // Set by the destructor; the request reads it before registering its client and again before
    // calling back.
    bool stopped = false;
    // Set as the last act of the request thread; it ends the destructor's waiting loop.
    bool finished = false;
};

namespace {

std::mutex transportMutex;
HttpsTransport transportSetting;

// Returns a copy, so a request keeps one consistent set of settings even when they are changed
// while it runs.
HttpsTransport currentTransport() {
    std::lock_guard<std::mutex> lock(transportMutex);
    return transportSetting;
}

bool startsWith(const std::string& text, const char* prefix) {
    // With start position 0, rfind can only match at the beginning and does not search the rest of
    // the text.
    return text.rfind(prefix, 0) == 0;
}

std::string get(const std::string& url, int* status, long connectionTimeoutSeconds,
                HttpsRequest::State* state) {
    auto fail = [status] {
        if (status) *status = NETWORK_FAILED;
        return std::string();
    };
    try {
        const HttpsTarget target = splitHttpsUrl(url);
        if (target.host.empty()) return fail();
        const HttpsTransport transport = currentTransport();

        httplib::SSLClient client(target.host, transport.port);
        client.set_connection_timeout(connectionTimeoutSeconds, 0);
        client.set_read_timeout(transport.readTimeoutSeconds, 0);
        client.enable_server_certificate_verification(true);
        if (!transport.caFile.empty()) client.set_ca_cert_path(transport.caFile.c_str());

        if (state) {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Checking stopped and registering the client under one lock leaves no gap: a stop
            // either prevents the GET here or finds the client to break.
            if (state->stopped) return fail();
            state->client = &client;
        }
        std::string body;
        bool tooBig = false;
        const httplib::Result result = client.Get(
            target.path.c_str(), [](const httplib::Response&) { return true; },
            [&](const char* data, std::size_t length) {
                // The body never exceeds the limit, so the subtraction cannot wrap. With 65000
                // bytes held, a piece of 536 still fits the 65536 allowed, while one of 537 aborts
                // the transfer.
                if (length > kMaxHttpsBodyBytes - body.size()) {
                    tooBig = true;
                    return false;
                }
                body.append(data, length);
                return true;
            });
        if (state) {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The client is a local of this function, so it is unregistered under the lock before
            // it is destroyed; the destructor then has no pointer left to call stop on.
            state->client = nullptr;
        }
        if (!result || tooBig || result->status != 200) return fail();
        return body;
    } catch (const std::bad_alloc&) {
        return fail();
    }
}

} // namespace

HttpsTarget splitHttpsUrl(const std::string& url) {
    std::string rest = url;
    if (startsWith(rest, "https://")) rest.erase(0, 8);
    if (startsWith(rest, "http://")) rest.erase(0, 7);
    const std::size_t slash = rest.find('/');
    // Without a slash the whole text is the host and the path is "/". For host/a/b the host is
    // "host" and the path "/a/b".
    if (slash == std::string::npos) return {rest, "/"};
    return {rest.substr(0, slash), "/" + rest.substr(slash + 1)};
}

std::string httpsGet(const std::string& url, int* status, long connectionTimeoutSeconds) {
    return get(url, status, connectionTimeoutSeconds, nullptr);
}

void setHttpsTransportForTests(const HttpsTransport& transport) {
    std::lock_guard<std::mutex> lock(transportMutex);
    transportSetting = transport;
}

HttpsRequest::HttpsRequest() : state(std::make_unique<State>()) {}

HttpsRequest::~HttpsRequest() {
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->stopped = true;
        // The request may register its client or start connecting just after a stop; asking
        // again until it ends catches every such moment. A stop during the connection waits
        // for the connection time-out inside the library.
        while (thread.joinable() && !state->finished) {
            if (state->client) state->client->stop();
            // Waiting releases the mutex, which the request thread needs to unregister its client
            // and to set finished.
            state->finishedChanged.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    if (thread.joinable()) thread.join();
}

std::unique_ptr<HttpsRequest>
httpsGetAsync(std::string url,
              std::function<void(const std::string& body, QMNetworkStatus status)> callback) {
    std::unique_ptr<HttpsRequest> request(new HttpsRequest);
    HttpsRequest::State* state = request->state.get();
    auto work = [state, url = std::move(url), callback] {
        // Starts as success because get writes the status only on failure.
        int status = NETWORK_OK;
        const std::string body = get(url, &status, 5, state);
        bool stopped;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            stopped = state->stopped;
        }
        // Called without the lock, so a slow callback does not block the mutex. The callback must
        // not destroy its own handle: the destructor waits for finished, which is set only after
        // the callback returns.
        if (!stopped && callback) callback(body, QMNetworkStatus(status));
        std::lock_guard<std::mutex> lock(state->mutex);
        state->finished = true;
        state->finishedChanged.notify_all();
    };
    try {
        request->thread = std::thread(std::move(work));
    } catch (const std::system_error&) {
        // No thread exists in this case, so the callback runs on the caller's thread before the
        // function returns. It is still usable because the lambda took a copy, and the destructor
        // has nothing to join.
        if (callback) callback(std::string(), NETWORK_FAILED);
    }
    return request;
}
