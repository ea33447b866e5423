#!/usr/bin/python3
"""Checks OAuth 1.0a HMAC-SHA1 signatures with oauthlib, independently of the app's signer.

Reads a JSON list of requests on stdin, each {method, url, authorization, body,
consumer_secret, token_secret} (body: the form-urlencoded request body or ""), and prints a
JSON list of {ok, expected, base_string}, one per request.
"""
import json
import sys
from urllib.parse import urlsplit

from oauthlib.oauth1.rfc5849 import signature, utils


def check(req):
    auth = req["authorization"]
    header_params = dict(utils.parse_authorization_header(auth))
    query = urlsplit(req["url"]).query
    body = req.get("body") or None
    params = signature.collect_parameters(
        uri_query=query, body=body, headers={"Authorization": auth}, exclude_oauth_signature=True)
    base = signature.signature_base_string(
        req["method"].upper(), signature.base_string_uri(req["url"]), signature.normalize_parameters(params))
    expected = signature.sign_hmac_sha1(base, req["consumer_secret"], req["token_secret"])
    got = utils.unescape(header_params.get("oauth_signature", ""))
    return {"ok": got == expected, "expected": expected, "base_string": base}


print(json.dumps([check(r) for r in json.load(sys.stdin)]))
