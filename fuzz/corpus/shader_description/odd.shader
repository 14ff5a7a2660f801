pshader =spaced.psh
param float4 short =1,2
param time
param 
param float4 a =1,2,3,4,5,6

param float x ==1=2
