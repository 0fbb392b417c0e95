// Who may do what on a server with an authentication service: printing needs
// no password (unless the printer has a print group), while a change of the
// system or of a printer, on the web page or over IPP, needs a user of the
// administrators' group whose password the PAM service accepts. Requests on
// the local socket are the framework's own business and never come here.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace qn::papp {

struct AuthorizationConfig {
    std::string sService;  // the PAM service
};

// What a request for `pszGroup` (the administrators' group, a printer's print
// group, or none for a printer without one) gets: HTTP_STATUS_CONTINUE when
// it may go on, HTTP_STATUS_UNAUTHORIZED when it must give a user and
// password, HTTP_STATUS_FORBIDDEN when the user may not.
http_status_t AuthorizeClient(pappl_client_t* pClient, const char* pszGroup, gid_t nGroupId,
                              void* pConfig);

// The user and password of a Basic Authorization header value; false when it
// is not one.
bool ParseBasicCredentials(const char* pszHeader, std::string* user, std::string* password);

// Whether the PAM service accepts the user's password.
bool PamAccepts(const std::string& service, const std::string& user, const std::string& password,
                const std::string& remoteHost, std::string* why);

// Whether the user is a member of the group, as its primary group or another.
bool UserInGroup(const std::string& user, gid_t group);

}  // namespace qn::papp
