#include "web/connection_pool.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "web/curl_transfer.h"

namespace zelvor {

namespace {

struct Job {
    CURL* easy = nullptr;
    CURLcode result = CURLE_OK;
    bool done = false;
};

}  // namespace

class ConnectionPool::Loop {
  public:
    explicit Loop(int connectionsPerHost)
        : connectionsPerHost_(std::max(1, connectionsPerHost)),
          multi_(curl_multi_init()),
          share_(curl_share_init()) {
        web_detail::CurlAvailable();
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(connectionsPerHost_));
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        // New connections resume TLS sessions and skip name lookups the pool has done.
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Loop::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Loop::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        thread_ = std::thread([this] { Run(); });
    }

    ~Loop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    int connectionsPerHost() const { return connectionsPerHost_; }

    CURLcode Perform(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        // Waits for the connection a request before it opened, to learn whether it takes
        // more streams, rather than opening another.
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        Job job{easy};
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return CURLE_ABORTED_BY_CALLBACK;
            }
            incoming_.push_back(&job);
        }
        curl_multi_wakeup(multi_);
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return job.done; });
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
        return job.result;
    }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Loop*>(self)->shareMutexes_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Loop*>(self)->shareMutexes_[data].unlock();
    }

    void Run() {
        std::deque<Job*> running;
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    break;
                }
                for (Job* job : incoming_) {
                    CURLMcode added = curl_multi_add_handle(multi_, job->easy);
                    if (added == CURLM_OK) {
                        running.push_back(job);
                    } else {
                        job->result = CURLE_FAILED_INIT;
                        job->done = true;
                    }
                }
                incoming_.clear();
            }
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                curl_multi_remove_handle(multi_, message->easy_handle);
                auto job = std::find_if(running.begin(), running.end(),
                                        [&](Job* j) { return j->easy == message->easy_handle; });
                if (job != running.end()) {
                    std::lock_guard lock(mutex_);
                    (*job)->result = message->data.result;
                    (*job)->done = true;
                    running.erase(job);
                    ended_.notify_all();
                }
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        std::lock_guard lock(mutex_);
        for (Job* job : running) {
            curl_multi_remove_handle(multi_, job->easy);
            job->result = CURLE_ABORTED_BY_CALLBACK;
            job->done = true;
        }
        for (Job* job : incoming_) {
            job->result = CURLE_ABORTED_BY_CALLBACK;
            job->done = true;
        }
        incoming_.clear();
        ended_.notify_all();
    }

    const int connectionsPerHost_;
    CURLM* multi_;
    CURLSH* share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareMutexes_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::deque<Job*> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

ConnectionPool::ConnectionPool(int connectionsPerHost)
    : loop_(std::make_unique<Loop>(connectionsPerHost)) {}

ConnectionPool::~ConnectionPool() = default;

int ConnectionPool::connectionsPerHost() const {
    return loop_->connectionsPerHost();
}

int ConnectionPool::Perform(void* easyHandle) {
    return loop_->Perform(static_cast<CURL*>(easyHandle));
}

}  // namespace zelvor
