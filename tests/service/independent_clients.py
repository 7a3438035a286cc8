#!/usr/bin/env python3
"""Drives a running zorvik-service with Python's own HTTP and WebSocket
clients, whose parsers nobody here wrote: HEAD answers, keep-alive reuse,
chunked request bodies, a 405 with Allow, and an event socket's handshake,
ping and close. Exits 0 when every check held; prints what failed otherwise.

    independent_clients.py PORT CA_FILE TOKEN
"""
import asyncio
import http.client
import json
import ssl
import sys

port, ca_file, token = int(sys.argv[1]), sys.argv[2], sys.argv[3]
context = ssl.create_default_context(cafile=ca_file)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def http_checks():
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=10)
    # One connection for all: any stray byte of a body would break the next answer.
    connection.request("HEAD", "/api/catalog")
    head = connection.getresponse()
    head_length = head.getheader("Content-Length")
    check(head.read() == b"", "HEAD answered with a body")
    connection.request("GET", "/api/catalog")
    got = connection.getresponse()
    body = got.read()
    check(got.status == head.status, f"HEAD {head.status} but GET {got.status}")
    check(head_length == str(len(body)), f"HEAD length {head_length}, GET body {len(body)}")

    connection.request("HEAD", "/api/state")
    refused = connection.getresponse()
    check(refused.status == 405 and refused.read() == b"", "HEAD of an action")
    check(refused.getheader("Allow") == "POST", f"Allow: {refused.getheader('Allow')}")

    def pieces():
        yield b'{"username":'
        yield b'"python_client",'
        yield b'"password":"secret1"}'

    connection.request("POST", "/api/register", body=pieces(),
                       headers={"Content-Type": "application/json"}, encode_chunked=True)
    registered = connection.getresponse()
    answer = json.loads(registered.read() or b"{}")
    check(registered.status == 200 and "token" in answer,
          f"chunked register: {registered.status} {answer}")

    for _ in range(20):
        connection.request("POST", "/api/state", body=b"{}",
                           headers={"Authorization": "Bearer " + token})
        state = connection.getresponse()
        check(state.status == 200 and "me" in json.loads(state.read()), "state on keep-alive")
    connection.close()


def websocket_checks():
    import inspect

    import websockets

    parameters = inspect.signature(websockets.connect).parameters
    headers = {"Authorization": "Bearer " + token}
    options = ({"additional_headers": headers} if "additional_headers" in parameters
               else {"extra_headers": headers})

    async def run():
        async with websockets.connect(f"wss://127.0.0.1:{port}/events", ssl=context,
                                      **options) as socket:
            pong = await socket.ping(b"zorvik")
            await asyncio.wait_for(pong, 5)
            await socket.close()
            check(socket.close_code == 1000, f"close code {socket.close_code}")

    asyncio.run(run())


try:
    http_checks()
    websocket_checks()
except Exception as error:  # a client library that failed to parse an answer
    failures.append(f"{type(error).__name__}: {error}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
