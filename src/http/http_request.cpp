#include "http/http_request.h"

namespace lirova {

HttpResponse http_request(HttpRequest&) { return {}; }

}  // namespace lirova
