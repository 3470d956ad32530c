#!/usr/bin/env python3
"""make_seeds.py <target> <seed folder> <corpus folder> <folder of the XML reader's own seeds>:
writes the seeds of one answer-step target: the answers of the shared corpus (when it is there)
and answers in the shapes the client tests use, each after the byte that picks its client."""
import glob
import os
import sys

target, out, corpus, own = sys.argv[1:5]
os.makedirs(out, exist_ok=True)
seeds = {}


def add(name, selector, data):
    seeds[name] = (bytes([selector]) if selector is not None else b"") + data


def add_folder(folder, selector, pattern="*.xml"):
    for path in sorted(glob.glob(os.path.join(corpus, folder, pattern))):
        with open(path, "rb") as f:
            add("%s-%s" % (folder, os.path.basename(path)), selector, f.read())


def xml_api(root, ack, errors=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><%s xmlns="urn:ebay:apis:eBLBaseComponents">'
            "<Timestamp>2014-08-21T03:17:33.871Z</Timestamp><Ack>%s</Ack>%s<Version>967</Version></%s>"
            % (root, ack, errors, root)).encode()


def soa(root, ack, errors=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><%s xmlns="http://www.ebay.com/marketplace/search/v1/services">'
            "<ack>%s</ack>%s<version>1.13.0</version><timestamp>2014-08-21T03:17:33.871Z</timestamp></%s>"
            % (root, ack, errors, root)).encode()


XML_ERRORS = ("<Errors><ShortMessage>Invalid item.</ShortMessage><LongMessage>The item is not valid.</LongMessage>"
              "<ErrorCode>17</ErrorCode><SeverityCode>Error</SeverityCode></Errors>"
              "<Errors><ShortMessage>second</ShortMessage><ErrorCode>18</ErrorCode></Errors>")
SOA_ERRORS = ("<errorMessage><error><errorId>0012</errorId><domain>Marketplace</domain><severity>Error</severity>"
              "<message>Invalid keywords.</message></error><error><errorId>5</errorId><message>b</message></error>"
              "</errorMessage>")

if target == "fuzz_xmlapi_answer":
    add_folder("trading", 0)
    add_folder("shopping", 1)
    add_folder("merchantdata", 2)
    for selector, root in ((0, "GetItemResponse"), (1, "GetMultipleItemsResponse"), (2, "AddFixedPriceItemResponse")):
        add("%s-failure" % root, selector, xml_api(root, "Failure", XML_ERRORS))
        add("%s-warning" % root, selector, xml_api(root, "Warning", XML_ERRORS))
        add("%s-success" % root, selector, xml_api(root, "Success"))
        add("%s-no-ack" % root, selector, xml_api(root, "", "").replace(b"<Ack></Ack>", b""))
        add("%s-partial" % root, selector, xml_api(root, "PartialFailure", "<Errors><ErrorCode>x</ErrorCode></Errors>"))
elif target == "fuzz_soa_answer":
    add_folder("finding", 0)
    add_folder("merchandising", 2)
    add_folder("product", 3)
    for selector, prefix in ((1, "bestmatch"), (4, "productmeta"), (5, "feedback")):
        for path in sorted(glob.glob(os.path.join(own, prefix + "-*.xml"))):
            with open(path, "rb") as f:
                add("own-" + os.path.basename(path), selector, f.read())
    roots = ("findItemsByKeywordsResponse", "findBestMatchItemDetailsByKeywordsResponse", "getMostWatchedItemsResponse",
             "getProductDetailsResponse", "getCompatibilitySearchValuesResponse", "getDSRSummaryResponse")
    for selector, root in enumerate(roots):
        add("%s-failure" % root, selector, soa(root, "Failure", SOA_ERRORS))
        add("%s-warning" % root, selector, soa(root, "Warning", SOA_ERRORS))
        add("%s-success" % root, selector, soa(root, "Success"))
        add("%s-bad-id" % root, selector, soa(root, "Failure", "<errorMessage><error><errorId>12x</errorId>"
                                                               "<message>m</message></error></errorMessage>"))
elif target == "fuzz_bulkdata_answer":
    for root in ("getJobStatusResponse", "startUploadJobResponse", "createUploadJobResponse", "getJobsResponse"):
        add("%s-failure" % root, None, soa(root, "Failure", SOA_ERRORS))
        add("%s-warning" % root, None, soa(root, "Warning", SOA_ERRORS))
        add("%s-success" % root, None, soa(root, "Success"))
    add("getJobStatusResponse-job", None, soa("getJobStatusResponse", "Success",
        "<jobProfile><jobId>5000012345</jobId><jobType>AddFixedPriceItem</jobType><jobStatus>Completed</jobStatus>"
        "<percentComplete>100.0</percentComplete><creationTime>2014-08-21T03:17:33.871Z</creationTime>"
        "<fileReferenceId>5000098765</fileReferenceId></jobProfile>"))
elif target == "fuzz_clientalerts_answer":
    for path in sorted(glob.glob(os.path.join(corpus, "clientalerts", "*.json"))):
        name = os.path.basename(path)
        selector = 2 if name.startswith("LoginResponse") else 3 if name.startswith("LogoutResponse") else 0
        with open(path, "rb") as f:
            add(name, selector, f.read())
    add("public-alerts", 1, b'{"Ack":"Success","Timestamp":"2014-08-21T04:05:18.408Z","ClientAlerts":{}}')
    add("failure", 0, b'{"Ack":"Failure","Errors":[{"ShortMessage":"s","LongMessage":"Invalid token.",'
                      b'"ErrorCode":"11.1","SeverityCode":"Error"}]}')
    add("warning", 0, b'{"Ack":"Warning","Errors":[{"LongMessage":"w","ErrorCode":"7"}]}')
    add("utf16", 0, b"\xff\xfe" + '{"Ack":"Success"}'.encode("utf-16-le"))
else:
    sys.exit("unknown target " + target)

for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
