// The picture service: a multipart form carrying the file, and the script-style answer that
// names the address of the uploaded picture or the service's error.
#include <orvo/apis/trading/trading_client.h>

namespace orvo {

// Assembles the form in memory and writes it to the body last, so a failure on the way leaves the
// body empty and no header added. A directory or absent file gives error 11 with its name, an
// exception error 10.
bool TCustomeBayTrading::EPSToHTTPRequest(TeBayT_EPSRequestType* request, TStringList& headers, TMemoryStream& body) {
  try {
    // A fresh identifier for each upload makes a clash with the picture's bytes practically
    // impossible. It also serves as the uploaded file's name, so the local name is not sent.
    std::string boundary = getUniqueID();
    body.Clear();
    std::string fileName = request->Picture()->FileName()->GetW3CValue();  // null raises
    if (DirectoryExists(fileName) || !FileExists(fileName)) {
      setORVOError(FErr, 11, fileName);
      return false;
    }
    if (FAbort.load()) return false;
    std::string content;
    {
      TFileStream f(fileName, TFileMode::fmOpenRead);
      f.SetPosition(0);
      content = f.ReadRest();
    }
    std::string form;
    form.reserve(content.size() + 512);
    form += "--" + boundary + "\r\n";
    form += "Content-Disposition: form-data; name=\"s\"\r\n";
    form += "\r\n";
    form += "0\r\n";
    form += "--" + boundary + "\r\n";
    form += "Content-Disposition: form-data; name=\"p\"; filename=\"" + boundary + ".jpg\"\r\n";
    form += "Content-Type: image/jpeg\r\n";
    form += "\r\n";
    form += content;
    // The leading line break belongs to the delimiter, not to the picture; the trailing dashes
    // close the form.
    form += "\r\n--" + boundary + "--\r\n";
    if (FAbort.load()) return false;
    body.WriteText(form);
    headers.Add("Content-Type: multipart/form-data; boundary=" + boundary);
    return true;
  } catch (const std::exception& e) {
    setORVOError(FErr, 10, e.what());
    return false;
  }
}

namespace {

// The text after `marker` up to the first double quote followed by ";", when there is one.
bool QuotedValue(std::string_view text, std::string_view marker, std::string& value) {
  size_t at = text.find(marker);
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + marker.size());
  // A lone quote does not end the value: a"b"; yields a"b.
  size_t end = rest.find("\";");
  if (end == std::string_view::npos) return false;
  value.assign(rest.substr(0, end));
  return value.find("\r\n") == std::string::npos;
}

}  // namespace

bool TCustomeBayTrading::HTTPResponseToEPS(TeBayT_EPSResponseType* response, TMemoryStream& answer) {
  // Set in advance, so that a return for a missing marker below already carries an error.
  setORVOError(FErr, 10, "EPS Response parsing Error");
  try {
    answer.SetPosition(0);
    // Emptied first, so a failed upload cannot show an earlier picture's address.
    response->Picture()->URL()->SetW3CValue("");
    std::string text = answer.ToString();
    std::string value;
    // An empty error text is the service's sign of success; only then is the address read.
    if (text.find("pObj.error = \"\"") != std::string::npos) {
      if (!QuotedValue(text, "pObj.url = \"", value)) return false;
      response->Picture()->URL()->SetW3CValue(value);
      return setORVOError(FErr, 0);
    }
    if (!QuotedValue(text, "pObj.error = \"", value)) return false;
    setORVOError(FErr, 10, "EPS Response Error: " + value);
    return false;
  } catch (const std::exception& e) {
    setORVOError(FErr, 10, e.what());
    return false;
  }
}

}  // namespace orvo
