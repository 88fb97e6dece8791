A.ZEP: w.mic
