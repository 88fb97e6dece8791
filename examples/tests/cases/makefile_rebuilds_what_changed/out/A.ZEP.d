A.ZEP: src/micro.mic
