#pragma once
// The Picasa Web Albums client the Picasa sharer works through: one process-wide photo
// service with the user's credentials, an album feed fetch (following the feed's next-page
// links) and the resumable upload of a photo entry.
//
// GDataPicasaService speaks the protocol against hosts that are settings: the account and
// password are exchanged for a token at "<login>/accounts/ClientLogin" (service "lh2"),
// requests carry "Authorization: GoogleLogin auth=<token>" and "GData-Version: 2"; next-page
// links are followed only on the feed's own host, at most 50 pages; the upload opens a
// session by POSTing the entry's Atom metadata and then PUTs the bytes to the session's
// Location (again only on the same host). Callbacks come on the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sharing/SharingContext.h"

inline constexpr const char* kSharingPicasaLoginURL = "OstrelSharingPicasaLoginURL";  // https://www.google.com

struct PicasaPhotoEntry {
    std::string title, summary;
    int64_t timestampMillis = 0;
    std::vector<uint8_t> photoData;
    std::string mimeType;
    std::string slug;
};

class PicasaService {
public:
    virtual ~PicasaService() = default;
    using Completion = std::function<void(std::optional<std::string> error)>;
    using Progress = std::function<void(uint64_t delivered, uint64_t total)>;
    virtual void setUserCredentials(const std::string& login, const std::string& pass) = 0;
    virtual void fetchFeedWithURL(const std::string& url, Completion completion) = 0;
    virtual void insertEntry_forFeedURL(const PicasaPhotoEntry& entry, const std::string& url, Progress progress,
                                        Completion completion) = 0;
};
using PicasaServiceRef = std::shared_ptr<PicasaService>;

class GDataPicasaService : public PicasaService, public std::enable_shared_from_this<GDataPicasaService> {
public:
    explicit GDataPicasaService(SharingContextRef context) : context_(std::move(context)) {}
    void setUserCredentials(const std::string& login, const std::string& pass) override;
    void fetchFeedWithURL(const std::string& url, Completion completion) override;
    void insertEntry_forFeedURL(const PicasaPhotoEntry& entry, const std::string& url, Progress progress,
                                Completion completion) override;

    // The href of the feed's <link rel="next">, or "".
    static std::string nextLink(const std::string& atom);
    // The Atom entry that opens an upload session.
    static std::string entryXML(const PicasaPhotoEntry& entry);

private:
    void withToken(std::function<void(std::optional<std::string> error)> then);
    void fetchPage(const std::string& url, const std::string& host, int page, Completion completion);
    services::HttpRequest authorized(std::string method, std::string url) const;

    SharingContextRef context_;
    std::string login_, pass_, token_;
};
