// Authorization of the web page's and IPP's requests through PAM.
#include "printer-app/Authorization.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qn::papp {

namespace {

struct Credentials {
    const char* pszUser;
    const char* pszPassword;
};

// Answers PAM's prompts with the user and the password.
int Converse(int nMessages, const pam_message** messages, pam_response** responses, void* data) {
    if (nMessages <= 0) return PAM_CONV_ERR;
    auto* replies = static_cast<pam_response*>(
        std::calloc(static_cast<std::size_t>(nMessages), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    const auto* credentials = static_cast<const Credentials*>(data);
    for (int i = 0; i < nMessages; ++i) {
        const char* answer = nullptr;
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) answer = credentials->pszUser;
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) answer = credentials->pszPassword;
        replies[i].resp_retcode = PAM_SUCCESS;
        replies[i].resp = answer != nullptr ? strdup(answer) : nullptr;
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// The administrators' group as the system has it now, empty when none.
std::string AdminGroup(pappl_system_t* system) {
    char buffer[256] = "";
    if (papplSystemGetAdminGroup(system, buffer, sizeof buffer) == nullptr) return "";
    const std::string group = buffer;
    return group == "none" ? "" : group;
}

}  // namespace

bool ParseBasicCredentials(const char* pszHeader, std::string* user, std::string* password) {
    if (pszHeader == nullptr || std::strncmp(pszHeader, "Basic ", 6) != 0) return false;
    const char* encoded = pszHeader + 6;
    while (std::isspace(static_cast<unsigned char>(*encoded))) ++encoded;
    char decoded[1024];
    int length = static_cast<int>(sizeof decoded);
    if (httpDecode64_2(decoded, &length, encoded) == nullptr) return false;
    const std::string text(decoded, static_cast<std::size_t>(length));
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    *user = text.substr(0, colon);
    *password = text.substr(colon + 1);
    return true;
}

bool PamAccepts(const std::string& service, const std::string& user, const std::string& password,
                const std::string& remoteHost, std::string* why) {
    Credentials credentials{user.c_str(), password.c_str()};
    const pam_conv conversation{Converse, &credentials};
    pam_handle_t* pam = nullptr;
    int status = pam_start(service.c_str(), user.c_str(), &conversation, &pam);
    if (status == PAM_SUCCESS && !remoteHost.empty()) {
        status = pam_set_item(pam, PAM_RHOST, remoteHost.c_str());
    }
    if (status == PAM_SUCCESS) status = pam_authenticate(pam, PAM_SILENT);
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(pam, PAM_SILENT);
    if (status != PAM_SUCCESS) *why = pam_strerror(pam, status);
    if (pam != nullptr) pam_end(pam, status);
    return status == PAM_SUCCESS;
}

bool UserInGroup(const std::string& user, gid_t group) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    if (entry.pw_gid == group) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(user.c_str(), entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(user.c_str(), entry.pw_gid, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    }
    return false;
}

http_status_t AuthorizeClient(pappl_client_t* pClient, const char* pszGroup, gid_t nGroupId,
                              void* pConfig) {
    const auto* config = static_cast<const AuthorizationConfig*>(pConfig);
    const std::string admin = AdminGroup(papplClientGetSystem(pClient));
    const std::string group = pszGroup != nullptr ? pszGroup : "";
    // The framework asks with no group for a printer without a print group
    // (printing and the printing user's own jobs); the administrators always
    // have a group.
    const bool printing = group.empty() && !admin.empty();
    std::string user;
    std::string password;
    if (!ParseBasicCredentials(httpGetField(papplClientGetHTTP(pClient), HTTP_FIELD_AUTHORIZATION),
                               &user, &password)) {
        if (!printing) return HTTP_STATUS_UNAUTHORIZED;
        // A job belongs to the user it names, as in CUPS: that user may
        // follow and cancel it; another needs the administrator.
        ipp_t* request = papplClientGetRequest(pClient);
        ipp_attribute_t* name =
            request != nullptr ? ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME)
                               : nullptr;
        if (name != nullptr) papplClientSetUsername(pClient, ippGetString(name, 0, nullptr));
        return HTTP_STATUS_CONTINUE;
    }
    std::string why;
    char host[256] = "";
    httpGetHostname(papplClientGetHTTP(pClient), host, sizeof host);
    if (!PamAccepts(config->sService, user, password, host, &why)) {
        papplLogClient(pClient, PAPPL_LOGLEVEL_INFO, "The password of \"%s\" is refused: %s",
                       user.c_str(), why.c_str());
        return HTTP_STATUS_UNAUTHORIZED;
    }
    if (!group.empty()) {
        if (nGroupId == static_cast<gid_t>(-1)) {
            papplLogClient(pClient, PAPPL_LOGLEVEL_ERROR,
                           "The group \"%s\" does not exist; nobody is let in by it.",
                           group.c_str());
            return HTTP_STATUS_FORBIDDEN;
        }
        if (!UserInGroup(user, nGroupId)) {
            papplLogClient(pClient, PAPPL_LOGLEVEL_INFO, "\"%s\" is not in the group \"%s\".",
                           user.c_str(), group.c_str());
            return HTTP_STATUS_FORBIDDEN;
        }
    }
    papplClientSetUsername(pClient, user.c_str());
    return HTTP_STATUS_CONTINUE;
}

}  // namespace qn::papp
